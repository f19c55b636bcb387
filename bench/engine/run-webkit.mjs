// The same figures as run.mjs, in WebKitGTK 6.0 (the engine of the desktop
// app): the engine is loaded into the UI document of the test host and timed
// there, against the node:crypto reference in the same run. Needs a build
// with the host (VELMORA_BUILD_DIR, default build/) and a display:
//
//   dbus-run-session -- xvfb-run -a node bench/engine/run-webkit.mjs [--runs 5] [--sizes 1,10,100] [--bits 256,192]
import { bundleEngine } from '../../tests/e2e/engine-page.mjs';
import { makeUser, startTestHost } from '../../tests/host/support/host.mjs';
import { checkInterop, measure, option, PAGE_HELPERS, printRow } from './common.mjs';

const RUNS = Number(option('runs', 5));
const SIZES = option('sizes', '1,10,100').split(',').map(Number);
const BITS = option('bits', '256,192').split(',').map(Number);

async function main() {
  process.env.GTK_A11Y ??= 'none';
  process.env.GTK_USE_PORTAL ??= '0';
  process.env.NO_AT_BRIDGE ??= '1';
  const user = await makeUser();
  const host = await startTestHost(user);
  try {
    await host.eval(`${await bundleEngine(['safari17'])}\nreturn true;`);
    await host.eval(`return (${PAGE_HELPERS})();`);
    const evaluate = (fn, arg) => host.eval(`return await (${fn})(${JSON.stringify(arg)});`);
    const info = await evaluate(async () => ({
      agent: navigator.userAgent,
      aes192: await window.velmoraEngine.aes.aes192Backend(),
    }));
    console.log(
      `vault engine in WebKitGTK (${info.agent}) vs node:crypto in Node ${process.version}; median of ${RUNS}`,
    );
    console.log(`AES-192 in WebKitGTK: ${info.aes192}`);
    console.log(await checkInterop(evaluate));
    for (const keyLength of BITS) {
      for (const size of SIZES) printRow(await measure(evaluate, { size, keyLength, runs: RUNS }), 'web view');
    }
  } finally {
    await host.close();
    await user.remove().catch(() => {});
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
