// The browser started for a profile folder, as the processes it runs: CPU
// seconds used (user + system) and memory held (proportional set size, so
// memory shared between them counts once). On a machine others load too, the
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
    list.push({ pid: Number(name), ppid: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) });
  }
  return list;
}

// The processes of the browser whose command line names `profileDir`.
async function tree(profileDir) {
  const all = await processes();
  const roots = [];
  for (const { pid } of all) {
    const cmdline = await readFile(`/proc/${pid}/cmdline`, 'utf8').catch(() => '');
    if (cmdline.includes(`--user-data-dir=${profileDir}`) && !cmdline.includes('--type=')) roots.push(pid);
  }
  const pids = [...roots];
  for (let i = 0; i < pids.length; i++)
    for (const p of all) if (p.ppid === pids[i] && !pids.includes(p.pid)) pids.push(p.pid);
  return all.filter((p) => pids.includes(p.pid));
}

export async function cpuSeconds(profileDir) {
  return (await tree(profileDir)).reduce((sum, p) => sum + p.ticks, 0) / TICKS_PER_SECOND;
}

export async function memoryBytes(profileDir) {
  let kb = 0;
  for (const { pid } of await tree(profileDir)) {
    const rollup = await readFile(`/proc/${pid}/smaps_rollup`, 'utf8').catch(() => '');
    kb += Number(rollup.match(/^Pss:\s+(\d+)/m)?.[1] ?? 0);
  }
  return kb * 1024;
}

// Samples the tree's memory every `everyMs` until stop(): { peak, cpu } with
// the peak in bytes and the CPU seconds used since the start.
export async function watchTree(profileDir, everyMs = 250) {
  const cpuAtStart = await cpuSeconds(profileDir);
  let peak = await memoryBytes(profileDir);
  const state = { running: true };
  const sampling = (async () => {
    while (state.running) {
      await new Promise((ok) => setTimeout(ok, everyMs));
      peak = Math.max(peak, await memoryBytes(profileDir));
    }
  })();
  return {
    async stop() {
      state.running = false;
      await sampling;
      peak = Math.max(peak, await memoryBytes(profileDir));
      return { peak, cpu: (await cpuSeconds(profileDir)) - cpuAtStart };
    },
  };
}
