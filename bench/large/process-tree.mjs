// A browser, as the processes it runs: CPU seconds used (user + system) and
// memory held (proportional set size, so memory shared between them counts
// once). The browser is named by its profile folder (Chromium) or by the
// process id of its first process (the desktop host, whose web and network
// processes are its descendants). On a machine others load too, the
// CPU seconds say more about the work than the wall-clock time does.
import { readdir, readFile } from 'node:fs/promises';

const TICKS_PER_SECOND = 100;

async function processes() {
  const list = [];
  for (const name of await readdir('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const stat = await readFile(`/proc/${name}/stat`, 'utf8').catch(() => null);
    if (!stat) continue;
    // Fields after the command's closing parenthesis: state, ppid, ... utime (12th), stime (13th).
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    const user = Number(fields[11]);
    list.push({ pid: Number(name), ppid: Number(fields[1]), ticks: user + Number(fields[12]), user });
  }
  return list;
}

// The processes of the browser `which`: a profile folder its command line
// names, or { pid } of its first process.
async function tree(which) {
  const all = await processes();
  const roots = [];
  if (typeof which === 'object') roots.push(which.pid);
  else
    for (const { pid } of all) {
      const cmdline = await readFile(`/proc/${pid}/cmdline`, 'utf8').catch(() => '');
      if (cmdline.includes(`--user-data-dir=${which}`) && !cmdline.includes('--type=')) roots.push(pid);
    }
  const pids = [...roots];
  for (let i = 0; i < pids.length; i++)
    for (const p of all) if (p.ppid === pids[i] && !pids.includes(p.pid)) pids.push(p.pid);
  return all.filter((p) => pids.includes(p.pid));
}

export async function cpuSeconds(which) {
  return (await tree(which)).reduce((sum, p) => sum + p.ticks, 0) / TICKS_PER_SECOND;
}

// The part of cpuSeconds spent in the processes' own code (user time), not
// in the kernel on their behalf (page cache, reclaim, writeback), which
// moves with the machine's memory and disk more than with their work.
async function userCpuSeconds(which) {
  return (await tree(which)).reduce((sum, p) => sum + p.user, 0) / TICKS_PER_SECOND;
}

export async function memoryBytes(which) {
  let kb = 0;
  for (const { pid } of await tree(which)) {
    const rollup = await readFile(`/proc/${pid}/smaps_rollup`, 'utf8').catch(() => '');
    kb += Number(rollup.match(/^Pss:\s+(\d+)/m)?.[1] ?? 0);
  }
  return kb * 1024;
}

// Samples the tree's memory every `everyMs` until stop(): { peak, cpu, user }
// with the peak in bytes and the CPU seconds (all, and user time alone) used
// since the start.
export async function watchTree(which, everyMs = 250) {
  const cpuAtStart = await cpuSeconds(which);
  const userAtStart = await userCpuSeconds(which);
  let peak = await memoryBytes(which);
  const state = { running: true };
  const sampling = (async () => {
    while (state.running) {
      await new Promise((ok) => setTimeout(ok, everyMs));
      peak = Math.max(peak, await memoryBytes(which));
    }
  })();
  return {
    async stop() {
      state.running = false;
      await sampling;
      peak = Math.max(peak, await memoryBytes(which));
      return {
        peak,
        cpu: (await cpuSeconds(which)) - cpuAtStart,
        user: (await userCpuSeconds(which)) - userAtStart,
      };
    },
  };
}
