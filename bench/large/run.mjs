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
// age takes a passphrase only from a terminal: age-pty.py runs it on a
// pseudo-terminal and types the passphrase at each prompt. age (and GNU
// time) are installed here with apt-get when missing.
import { spawnSync } from 'node:child_process';
import { randomFillSync } from 'node:crypto';
import {
  closeSync,
  existsSync,
  fsyncSync,
  mkdtempSync,
  openSync,
  readFileSync,
  rmSync,
  statSync,
  writeSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const buildDir = process.env.VELMORA_BUILD_DIR ?? path.join(root, 'build');
const TOOL = path.join(buildDir, 'velmora-vault-tool');
const MIB = 1024 * 1024;
const PASSWORD = 'benchmark passphrase';

function option(name, fallback) {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? process.argv[i + 1] : fallback;
}
const SIZES = option('sizes', '100,1024').split(',').map(Number);
const RUNS = option('runs', '5,3').split(',').map(Number);
const ONLY = option('only', 'native,node,age').split(',');
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const found = (command) => spawnSync('sh', ['-c', `command -v ${command}`]).status === 0;

function ensureCommand(command, pkg) {
  if (found(command)) return true;
  console.log(`installing ${pkg} with apt-get ...`);
  const env = { ...process.env, DEBIAN_FRONTEND: 'noninteractive' };
  for (const args of [
    ['update', '-qq'],
    ['install', '-y', '-qq', '--no-install-recommends', pkg],
  ]) {
    if (process.getuid() === 0) spawnSync('apt-get', args, { stdio: 'inherit', env });
    else spawnSync('sudo', ['apt-get', ...args], { stdio: 'inherit', env });
  }
  return found(command);
}

function randomFile(file, bytes) {
  const fd = openSync(file, 'w');
  const chunk = Buffer.allocUnsafe(8 * MIB);
  for (let done = 0; done < bytes; done += chunk.length) {
    randomFillSync(chunk);
    writeSync(fd, chunk, 0, Math.min(chunk.length, bytes - done));
  }
  fsyncSync(fd);
  closeSync(fd);
}

// Runs argv under GNU time; returns seconds, peak resident megabytes and the
// seconds it then takes to flush `output` to disk.
function timed(argv, output, { wrap = (a) => a } = {}) {
  const stats = path.join(tmpdir(), `velmora-bench-time-${process.pid}`);
  const [command, ...args] = wrap(['/usr/bin/time', '-f', '%e %M', '-o', stats, ...argv]);
  const run = spawnSync(command, args, {
    env: { ...process.env, VAULT_PASSWORD: PASSWORD },
    encoding: 'utf8',
  });
  if (run.status !== 0) throw new Error(`${argv.join(' ')} failed: ${run.stdout} ${run.stderr}`);
  const [seconds, kilobytes] = readFileSync(stats, 'utf8').trim().split(/\s+/).slice(-2).map(Number);
  rmSync(stats, { force: true });
  const started = performance.now();
  const fd = openSync(output, 'r+');
  fsyncSync(fd);
  closeSync(fd);
  return { seconds, flush: (performance.now() - started) / 1000, mb: kilobytes / 1024 };
}

const agePty = (argv) => ['python3', path.join(here, 'age-pty.py'), ...argv];
const CONTENDERS = {
  native: {
    label: 'native tool',
    seal: (input, vault) => timed([TOOL, 'seal', input, vault, '--password-env', 'VAULT_PASSWORD'], vault),
    open: (vault, output) => timed([TOOL, 'open', vault, output, '--password-env', 'VAULT_PASSWORD'], output),
  },
  node: {
    label: 'Node reference',
    seal: (input, vault) =>
      timed([process.execPath, path.join(here, 'node-reference.mjs'), 'seal', input, vault], vault),
    open: (vault, output) =>
      timed([process.execPath, path.join(here, 'node-reference.mjs'), 'open', vault, output], output),
  },
  age: {
    label: 'age -p',
    seal: (input, vault) => timed(['age', '-p', '-o', vault, input], vault, { wrap: agePty }),
    open: (vault, output) => timed(['age', '-d', '-o', output, vault], output, { wrap: agePty }),
  },
};

function main() {
  if (!existsSync(TOOL)) throw new Error(`build the tool first (${TOOL} is missing): scripts/build`);
  if (!ensureCommand('/usr/bin/time', 'time')) throw new Error('GNU time is needed');
  const names = ONLY.filter((name) => name !== 'age' || ensureCommand('age', 'age'));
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
