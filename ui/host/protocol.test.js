// The page's protocol (protocol.js) and the host's (host/core/bridge/protocol.h)
// name the same operations, page events and error codes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { ERROR_CODES, EVENTS, OPERATIONS } from './protocol.js';

const ROOT = fileURLToPath(new URL('../../', import.meta.url));
const HEADER = readFileSync(join(ROOT, 'host/core/bridge/protocol.h'), 'utf8');

// The names of the header's `inline constexpr const char* kX = "..."` between
// the `// ---- <from>` line and the next `// ----` line.
function section(header, from) {
  const start = header.indexOf(`// ---- ${from}`);
  assert.notEqual(start, -1, `protocol.h has a "${from}" section`);
  const end = header.indexOf('// ----', start + 1);
  const text = header.slice(start, end === -1 ? undefined : end);
  return [...text.matchAll(/^inline constexpr const char\* k\w+ = "([^"]+)";/gm)].map((m) => m[1]);
}

const errorNames = (header) => [...header.matchAll(/^\s*\{"([^"]+)", ErrorCode::k\w+, \d{3}\},$/gm)].map((m) => m[1]);

const sorted = (values) => [...values].sort();

test('the header is read as it is written: each list has its entries', () => {
  const sample = [
    '// ---- Operations',
    'inline constexpr const char* kA = "a.b";',
    '// inline constexpr const char* kNot = "commented";',
    'inline constexpr const char* kC = "c.d";  // a comment',
    '// ---- Page events: sent by one function',
    'inline constexpr const char* kE = "velmora:e";',
    '    {"x-y", ErrorCode::kX, 400},',
  ].join('\n');
  assert.deepEqual(section(sample, 'Operations'), ['a.b', 'c.d']);
  assert.deepEqual(section(sample, 'Page events'), ['velmora:e']);
  assert.deepEqual(errorNames(sample), ['x-y']);
});

test("the page's and the host's lists of operations, events and error codes agree", () => {
  const cases = [
    ['operations', section(HEADER, 'Operations'), Object.values(OPERATIONS)],
    ['page events', section(HEADER, 'Page events'), Object.values(EVENTS)],
    ['error codes', errorNames(HEADER), ERROR_CODES],
  ];
  for (const [what, host, page] of cases) {
    assert.ok(host.length > 0, `protocol.h lists its ${what}`);
    assert.equal(new Set(page).size, page.length, `the page names each of its ${what} once`);
    assert.deepEqual(sorted(page), sorted(host), what);
  }
});

test('page events share one naming style', () => {
  for (const name of Object.values(EVENTS)) assert.match(name, /^velmora:[a-z]+(-[a-z]+)*$/);
});

// The host registers its operations and sends its events by the header's names only.
test('no operation or page event of the host is named outside protocol.h', () => {
  const literal = /\b(?:add_operation|add_app_command|constant|query)\(\s*"|"velmora:[a-z-]+"/;
  const found = [];
  const visit = (folder) => {
    for (const entry of readdirSync(folder, { withFileTypes: true })) {
      const path = join(folder, entry.name);
      if (entry.isDirectory()) visit(path);
      else if (/\.(cpp|h)$/.test(entry.name) && !/_test\.cpp$|protocol\.h$/.test(entry.name)) {
        readFileSync(path, 'utf8')
          .split('\n')
          .forEach((line, index) => {
            if (literal.test(line) && !line.trim().startsWith('//')) found.push(`${path}:${index + 1}: ${line.trim()}`);
          });
      }
    }
  };
  visit(join(ROOT, 'host'));
  assert.deepEqual(found, []);
});
