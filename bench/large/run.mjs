// Large files: seal and open random files of 100 MiB and 1 GiB with the
// native tool (velmora-vault-tool), the Node reference of the format
// (engine/fixtures/reference-vault.js, whole file in memory) and `age -p`,
// interleaved in one run. Prints medians (5 runs up to 100 MiB, 3 beyond),
// each job's wall time alone and with its output flushed to disk (the native
// tool flushes before it renames; the others do not, so the benchmark flushes
// their output after them), and each job's peak resident memory
// (/usr/bin/time -v's maximum resident set size). Figures only: nothing here
// fails on time.
//
//   node bench/large/run.mjs [--sizes 100,1024] [--runs 5,3] [--dir DIR] [--only native,node,age]
//
// How each contender runs, and how age gets its passphrase: contenders.mjs.
// age (and GNU time) are installed here with apt-get when missing.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { CONTENDERS, MIB, TOOL, availableContenders, median, option, randomFile } from './contenders.mjs';

const SIZES = option('sizes', '100,1024').split(',').map(Number);
const RUNS = option('runs', '5,3').split(',').map(Number);
const ONLY = option('only', 'native,node,age').split(',');

function main() {
  if (!existsSync(TOOL)) throw new Error(`build the tool first (${TOOL} is missing): scripts/build`);
  const names = availableContenders(ONLY);
  const dir = option('dir', null) ?? mkdtempSync(path.join(tmpdir(), 'velmora-bench-large-'));
  console.log(`files in ${dir}; ${names.map((n) => CONTENDERS[n].label).join(', ')}; times in seconds, memory in MB`);
  try {
    SIZES.forEach((mib, index) => {
      const runs = RUNS[Math.min(index, RUNS.length - 1)] ?? 3;
      const input = path.join(dir, `random-${mib}MiB.bin`);
      randomFile(input, mib * MIB);
      const results = Object.fromEntries(names.map((name) => [name, { seal: [], open: [], vaultBytes: 0 }]));
      for (let run = 0; run < runs; run++) {
        // Interleaved, starting with a different contender each run.
        const order = names.map((_, i) => names[(i + run) % names.length]);
        for (const name of order) {
          const vault = path.join(dir, `${name}.vault`);
          const output = path.join(dir, `${name}.out`);
          results[name].seal.push(CONTENDERS[name].seal(input, vault));
          results[name].vaultBytes = statSync(vault).size;
          results[name].open.push(CONTENDERS[name].open(vault, output));
          if (run === 0 && spawnSync('cmp', ['-s', input, output]).status !== 0)
            throw new Error(`${name}: the opened file differs`);
          rmSync(vault, { force: true });
          rmSync(output, { force: true });
        }
      }
      rmSync(input, { force: true });
      console.log(`\n${mib} MiB, median of ${runs}`);
      console.log('contender        seal  +flush  peak MB |  open  +flush  peak MB | output MB');
      for (const name of names) {
        const r = results[name];
        const row = (jobs) =>
          `${median(jobs.map((j) => j.seconds))
            .toFixed(2)
            .padStart(6)} ${median(jobs.map((j) => j.seconds + j.flush))
            .toFixed(2)
            .padStart(7)} ${Math.max(...jobs.map((j) => j.mb))
            .toFixed(0)
            .padStart(8)}`;
        console.log(
          `${CONTENDERS[name].label.padEnd(15)}${row(r.seal)} |${row(r.open)} | ${(r.vaultBytes / 1e6).toFixed(0).padStart(9)}`,
        );
      }
      if (results.native && results.age) {
        const ratio = (job) =>
          median(results.native[job].map((j) => j.seconds + j.flush)) /
          median(results.age[job].map((j) => j.seconds + j.flush));
        console.log(`native / age, flushed: seal ${ratio('seal').toFixed(2)}x, open ${ratio('open').toFixed(2)}x`);
      }
      if (results.native && results.node) {
        const ratio = (job) =>
          median(results.native[job].map((j) => j.seconds + j.flush)) /
          median(results.node[job].map((j) => j.seconds + j.flush));
        console.log(
          `native / Node reference, flushed: seal ${ratio('seal').toFixed(2)}x, open ${ratio('open').toFixed(2)}x`,
        );
      }
    });
  } finally {
    if (!option('dir', null)) rmSync(dir, { recursive: true, force: true });
  }
}

main();
