// Orca itself, as a blind user runs it, with what it says read from its
// debug log (orca-log.py): started in the test's session, its speech the
// list of utterances the log holds so far.
import { spawn } from 'node:child_process';
import { mkdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { ROOT, waitFor } from './host.mjs';
import { run } from './desktop.mjs';

const ORCA_LOG = join(ROOT, 'tests', 'host', 'support', 'orca-log.py');

// Accessibility on, whatever the suite's environment turned off.
export const A11Y_ON = { GTK_A11Y: undefined, NO_AT_BRIDGE: undefined };

// Starts Orca for `user`; resolves once it has said it is on.
export async function startOrca(user) {
  const log = join(user.root, 'orca.log');
  // Speech goes through a speech-dispatcher Orca starts, in a runtime folder of its own.
  const runtime = join(user.root, 'run');
  await mkdir(runtime, { recursive: true, mode: 0o700 });
  const child = spawn('/usr/bin/python3', [ORCA_LOG, log, '-u', join(user.root, 'orca')], {
    env: { ...user.env, ...A11Y_ON, XDG_RUNTIME_DIR: runtime },
    stdio: 'ignore',
  });
  const exited = new Promise((ok) => child.on('exit', ok));
  const orca = {
    said: async () =>
      [...(await readFile(log, 'utf8').catch(() => '')).matchAll(/SPEECH OUTPUT: '(.*?)' ?\{'established/g)].map(
        (m) => m[1],
      ),
    stop: async () => {
      child.kill('SIGTERM');
      const late = setTimeout(() => child.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(late);
    },
  };
  await waitFor(async () => (await orca.said()).includes('Screen reader on.'), 'Orca to start');
  return orca;
}

// Does `act` and resolves with what Orca said after it, once that holds an
// utterance `expect` accepts (a function, or a text the utterance equals).
export async function heardAfter(orca, act, expect, what = String(expect)) {
  const accepts = typeof expect === 'function' ? expect : (s) => s === expect;
  const before = (await orca.said()).length;
  await act();
  let fresh = [];
  try {
    return await waitFor(
      async () => {
        fresh = (await orca.said()).slice(before);
        return fresh.some(accepts) && fresh;
      },
      `Orca to say ${what}`,
      30_000,
    );
  } catch (error) {
    error.message += `; it said ${JSON.stringify(fresh)}`;
    throw error;
  }
}

// A key pressed on the focused window (xdotool's key names).
export const press = (orca, key, expect, what) => heardAfter(orca, () => run('xdotool', ['key', key]), expect, what);

// Activates the app's window `id` until Orca announces it ("velmora
// frame"). A window that took the focus before its accessible reached the
// registry (a loaded machine, Orca started first) is announced only when the
// focus comes to it again, as after Alt+Tab: the focus then goes to a
// window of another program and back.
export async function windowAnnounced(orca, id, tries = 3) {
  let other = null;
  try {
    for (let attempt = 1; ; attempt += 1) {
      await run('xdotool', ['windowactivate', '--sync', id]);
      try {
        return await waitFor(
          async () => (await orca.said()).some((s) => s.startsWith('velmora frame')),
          'the window announced',
          15_000,
        );
      } catch (error) {
        if (attempt === tries) {
          error.message += `; Orca said ${JSON.stringify(await orca.said())}`;
          throw error;
        }
      }
      other ??= spawn('xmessage', ['-name', 'elsewhere', 'elsewhere'], { stdio: 'ignore' });
      const [away] = await waitFor(async () => {
        const found = await run('xdotool', ['search', '--classname', 'elsewhere']).catch(() => ({ stdout: '' }));
        const ids = found.stdout.split('\n').filter(Boolean);
        return ids.length > 0 && ids;
      }, 'a window elsewhere');
      await run('xdotool', ['windowactivate', '--sync', away]);
    }
  } finally {
    other?.kill();
  }
}
