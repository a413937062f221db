/** Hint records, keyed by the hint key that controls carry (texts verbatim). */

export interface HintRecord {
  title: string;
  text: string;
}

export const HINTS: Readonly<Record<string, HintRecord>> = {
  threshold: {
    title: 'Threshold',
    text: 'The level where the start or end compressor begins working. The coloured bar shows the live input; the marker riding on it is the threshold, and the overshoot above it is your gain reduction.',
  },
  ratio: {
    title: 'Ratio',
    text: 'How hard the start or end compressor clamps down once the signal crosses the threshold. Higher ratios squeeze the overshoot more; 1:1 lets everything through untouched.',
  },
  attack: {
    title: 'Attack',
    text: 'How quickly the start or end compressor reacts after the signal crosses the threshold. Faster attacks catch transients; slower ones let the initial punch through.',
  },
  release: {
    title: 'Release',
    text: 'How quickly the start or end compressor lets go once the signal falls back below the threshold. Faster releases feel lively; slower ones sound smoother and less pumpy.',
  },
  autoGain: {
    title: 'Auto Gain',
    text: 'Automatically sets make-up gain for every processing stage so the compressed signal stays closer to its input level.',
  },
  mix: {
    title: 'Mix',
    text: 'Blends the compressed signal against the dry input for the start or end compressor. Lower it for parallel compression that keeps transients intact.',
  },
  type: {
    title: 'Type',
    text: 'The compressor character for the start or end of the chain, from clean and surgical to vintage and aggressive. Each Type has a distinct colour that tints its side of the display.',
  },
  knee: {
    title: 'Knee',
    text: 'How gradually compression turns on around the threshold. A soft knee eases in for a smooth, gentle bend; a hard knee snaps straight to the full ratio.',
  },
  drive: {
    title: 'Drive',
    text: 'Adjusts harmonic saturation. At 25% it gives the authentic response of the modeled hardware; turn it down for cleaner sound or up for extra warmth and drive.',
  },
  look: {
    title: 'Look',
    text: 'Adjusts detector timing relative to audio. Turning left looks ahead to catch transients early and smooth peaks (adds latency). Turning right lags the detector behind, letting initial transient punch snap through before compressing (no latency).',
  },
  link: {
    title: 'Link',
    text: 'How tightly stereo channels compress together. Fully linked keeps the stereo image steady; lower it to let Left and Right (or Mid and Side in M/S mode) react independently.',
  },
  focus: {
    title: 'Focus',
    text: 'Biases compression and drive toward one channel. Centred treats both channels equally; sliding it eases compression and drive off the opposite channel (Left/Right or Mid/Side in M/S mode). Stereo tracks only.',
  },
  stages: {
    title: 'Stages',
    text: 'The number of compressors running in series, from 1 to 6. Settings morph smoothly from the start compressor to the end compressor across the chain.',
  },
  stereoMode: {
    title: 'Mode',
    text: 'Sets the stereo processing mode. L/R compresses Left and Right channels; M/S encodes audio into Mid and Side so you can compress centre punch and stereo width independently.',
  },
  quality: {
    title: 'Quality',
    text: 'Internal processing quality. Higher settings reduce aliasing distortion on fast compression and heavy drive at the cost of more CPU.',
  },
  sidechain: {
    title: 'Sidechain',
    text: 'Opens the sidechain panel to shape the detector signal with EQ and select between the internal audio or an external key input.',
  },
  inGain: {
    title: 'Input',
    text: 'Trims the input level before any compression happens. Use it to drive the entire chain harder or reduce incoming signal level.',
  },
  outGain: {
    title: 'Output',
    text: 'Trims the final output level leaving the plugin. Use it to match bypassed loudness for an honest A/B comparison.',
  },
  outputBalance: {
    title: 'Balance',
    text: 'Balances the final stereo output in the selected L/R or M/S domain. The L/R view pans the channels; the M/S view uses the same subtractive channel law as Focus.',
  },
  undo: {
    title: 'Undo',
    text: 'Reverts your last parameter edit or preset change.',
  },
  redo: {
    title: 'Redo',
    text: 'Reapplies the last parameter edit or preset change you undid.',
  },
  ab: {
    title: 'A/B Compare',
    text: 'Switches between two independent parameter slots (A and B) so you can compare two settings side by side.',
  },
  copy: {
    title: 'Copy',
    text: 'Copies all settings from the active slot to the inactive slot for easy A/B comparison.',
  },
  preset: {
    title: 'Preset',
    text: 'Browse presets with the arrows or preset name. Use the save button to store the current settings.',
  },
  resize: {
    title: 'Resize',
    text: 'Changes the UI scale or window size to give the controls more room.',
  },
  power: {
    title: 'Bypass',
    text: 'Temporarily bypasses audio processing so you can compare the processed signal with the original.',
  },
};

/** The record for a key, or null for none or an unknown key. */
export const hintFor = (key: string | null | undefined): HintRecord | null => (key && HINTS[key]) || null;
