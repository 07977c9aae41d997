#!/usr/bin/env python3
"""Puts the levels that `varn_bench --benchmark_filter=FactoryLoudness` found into the factory set.

    VARN_FACTORY_LEVELS=/tmp/levels.json ./build/bench/varn_bench --benchmark_filter=FactoryLoudness
    scripts/level-factory-presets.py /tmp/levels.json

The levels file maps a preset name to its `masterVol` and, where the levelling moved them, its
`paGain` and `preampGain`. Each preset's last write in presets/factory/FactoryPresetSet.json (the one
that stays on disk) gets the master volume, and the power amp's output level and the preamp's gain
where they are given and differ from what the write gave (or from their defaults, 1.0 and 0.5).
The file keeps its layout: two-space indentation, one key a line.
"""
import json
import pathlib
import sys

SET = pathlib.Path(__file__).resolve().parent.parent / "presets" / "factory" / "FactoryPresetSet.json"


def main(levels_path):
    levels = json.loads(pathlib.Path(levels_path).read_text())
    writes = json.loads(SET.read_text())
    last_write = {write["name"]: write for write in writes}
    for name, level in levels.items():
        values = last_write[name]["values"]
        values["masterVol"] = level["masterVol"]
        for key, default in (("paGain", 1.0), ("preampGain", 0.5)):
            if key in level and abs(level[key] - values.get(key, default)) > 1e-3:
                values[key] = level[key]
    SET.write_text(json.dumps(writes, indent=2) + "\n")
    print(f"levelled {len(levels)} presets in {SET}")


if __name__ == "__main__":
    main(sys.argv[1])
