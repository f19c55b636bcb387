// What the large-file benchmarks compare the app with, as commands on files:
// the native tool (velmora-vault-tool), the command line users get (velmora-cli), the Node reference of the format
// (whole file in memory) and `age -p`; each run under GNU time, its output
// then flushed to disk. Also the random input files and the commands the
// benchmarks install when missing.
//
// age takes a passphrase only from a terminal: age-pty.py runs it on a
// pseudo-terminal and types the passphrase at each prompt.
import { spawnSync } from 'node:child_process';
import { randomFillSync } from 'node:crypto';
import { closeSync, fsyncSync, openSync, readFileSync, rmSync, writeFileSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
export const BUILD_DIR = process.env.VELMORA_BUILD_DIR ?? path.join(root, 'build');
export const TOOL = path.join(BUILD_DIR, 'velmora-vault-tool');
export const CLI = path.join(BUILD_DIR, 'velmora-cli');
export const MIB = 1024 * 1024;
export const PASSWORD = 'benchmark passphrase';

export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

export function option(name, fallback) {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? process.argv[i + 1] : fallback;
}

const found = (command) => spawnSync('sh', ['-c', `command -v ${command}`]).status === 0;

export function ensureCommand(command, pkg) {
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

export function randomFile(file, bytes) {
  const fd = openSync(file, 'w');
  const chunk = Buffer.allocUnsafe(8 * MIB);
  for (let done = 0; done < bytes; done += chunk.length) {
    randomFillSync(chunk);
    writeSync(fd, chunk, 0, Math.min(chunk.length, bytes - done));
  }
  fsyncSync(fd);
  closeSync(fd);
}

export function flush(file) {
  const fd = openSync(file, 'r+');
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
  flush(output);
  return { seconds, flush: (performance.now() - started) / 1000, mb: kilobytes / 1024 };
}

// velmora-cli reads its password from a file (never the environment or an argument).
let passwordFile = null;
function cliPasswordFile() {
  if (passwordFile) return passwordFile;
  passwordFile = path.join(tmpdir(), `velmora-bench-password-${process.pid}`);
  writeFileSync(passwordFile, `${PASSWORD}\n`, { mode: 0o600 });
  process.on('exit', () => rmSync(passwordFile, { force: true }));
  return passwordFile;
}

const agePty = (argv) => ['python3', path.join(here, 'age-pty.py'), ...argv];
export const CONTENDERS = {
  native: {
    label: 'native tool',
    seal: (input, vault) => timed([TOOL, 'seal', input, vault, '--password-env', 'VAULT_PASSWORD'], vault),
    open: (vault, output) => timed([TOOL, 'open', vault, output, '--password-env', 'VAULT_PASSWORD'], output),
  },
  cli: {
    label: 'velmora-cli',
    seal: (input, vault) =>
      timed([CLI, 'seal', input, '-o', vault, '--force', '--password-file', cliPasswordFile()], vault),
    open: (vault, output) =>
      timed([CLI, 'open', vault, '-o', output, '--force', '--password-file', cliPasswordFile()], output),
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

// The contenders of `names` that can run here (age installed on demand).
export function availableContenders(names) {
  if (!ensureCommand('/usr/bin/time', 'time')) throw new Error('GNU time is needed');
  return names.filter((name) => name !== 'age' || ensureCommand('age', 'age'));
}
