/** The page's script: design tokens, the backend adapter (created once) and the shell. */
import './app/tokens.css';
import { getBackend } from './bridge/adapter';
import './app/vx-app';

getBackend();
