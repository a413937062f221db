import './app/vx-app';
