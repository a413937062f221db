#!/usr/bin/env python3
"""Instructions per stereo frame, by function, from a callgrind profile of the processor
benchmark taken with --toggle-collect='VantorProcessor::processChunk*'.

Frames = the number of calls into processChunk times the block size. Functions are summed
into three sides: the processor (the block frame, driver, meters and analyser), JUCE's
oversampler, and the engine (the cascade, libm's exp and log included).

Usage: callgrind_per_frame.py PROFILE [BLOCK_SIZE=512] [TOP=25]
"""
import re
import subprocess
import sys

PROCESSOR_MARKS = ('VantorProcessor::', 'AnalyzerFrames', 'FixedLatencyBypass', 'FloatVectorOperations',
                   'SmoothedValue', 'SidechainFft', 'strongestAbove', 'memmove', 'memset', 'memcpy', 'log10')


def block_calls(path):
    """Calls into processChunk: the 'calls=' line after each 'cfn=' naming it."""
    names, calls, pending = {}, 0, False
    with open(path) as profile:
        for line in profile:
            named = re.match(r'c?fn=\((\d+)\)(?: (.*))?', line)
            if named:
                if named.group(2):
                    names[named.group(1)] = named.group(2)
                pending = line.startswith('cfn=') and 'VantorProcessor::processChunk' in names.get(named.group(1), '')
            elif pending and line.startswith('calls='):
                calls += int(line.split('=')[1].split()[0])
                pending = False
    return calls


def self_costs(path):
    """(instructions, function) for every function, its own instructions only."""
    report = subprocess.run(['callgrind_annotate', '--inclusive=no', '--threshold=100', path],
                            capture_output=True, text=True, check=True).stdout
    rows = []
    for line in report.splitlines():
        row = re.match(r'\s*([\d,]+) \([\s\d.]+%\)\s+(.*)', line)
        if row and 'PROGRAM TOTALS' not in row.group(2):
            name = re.sub(r'\s*\[.*\]$', '', row.group(2)).replace('???:', '')
            rows.append((int(row.group(1).replace(',', '')), name))
    return rows


def side_of(name):
    if any(mark in name for mark in PROCESSOR_MARKS):
        return 'processor'
    return 'oversampling' if 'juce::dsp::' in name else 'engine'


def main():
    path = sys.argv[1]
    block = int(sys.argv[2]) if len(sys.argv) > 2 else 512
    top = int(sys.argv[3]) if len(sys.argv) > 3 else 25
    frames = block_calls(path) * block
    if frames == 0:
        sys.exit('no processChunk calls in the profile: was it taken with the toggle above?')
    rows = self_costs(path)
    sides = {'processor': 0.0, 'oversampling': 0.0, 'engine': 0.0}
    for instructions, name in rows:
        sides[side_of(name)] += instructions / frames
    print(f'{frames} frames; instructions per frame: total {sum(sides.values()):.1f}, ' +
          ', '.join(f'{side} {value:.1f}' for side, value in sides.items()))
    for instructions, name in rows[:top]:
        print(f'{instructions / frames:9.1f}  {side_of(name):<12} {name[:140]}')


if __name__ == '__main__':
    main()
