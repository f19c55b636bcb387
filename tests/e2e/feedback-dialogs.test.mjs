// The dialog slot and its confirm, prompt and password dialogs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { setupApp } from '../support/browser.mjs';
import { feedbackPageRoutes } from './feedback-page.mjs';

let app;
before(async () => {
  app = await setupApp({ routes: await feedbackPageRoutes() });
});
after(async () => {
  await app?.close();
});

async function openPage() {
  const context = await app.browser.newContext();
  const page = await context.newPage();
  await page.goto(app.server.url + '/feedback.html');
  await page.waitForFunction(() => window.modules);
  await page.evaluate(() => {
    window.calls = [];
  });
  return { page, context };
}

const calls = (page) => page.evaluate(() => window.calls);
const dialogOpen = (page) =>
  page
    .locator('#modalRoot .win-modal')
    .count()
    .then((n) => n === 1);

function openConfirm(page, extra = {}) {
  return page.evaluate(
    (opts) =>
      window.modules.feedback.confirmModal({
        title: 'Delete <b>it</b>?',
        text: 'Gone "for good" & all',
        ...opts,
        onConfirm: () => window.calls.push('confirmed'),
      }),
    extra,
  );
}

test('confirm dialog: plain-text content, default labels, looks, and which control runs the action', async () => {
  const { page, context } = await openPage();
  await openConfirm(page);
  assert.equal(await page.locator('.win-modal__title').textContent(), 'Delete <b>it</b>?');
  assert.equal(await page.locator('.win-modal__text').textContent(), 'Gone "for good" & all');
  assert.equal(await page.locator('#modalCancelBtn').textContent(), 'Annulla');
  assert.equal(await page.locator('#modalConfirmBtn').textContent(), 'Conferma');
  assert.match(await page.locator('#modalConfirmBtn').getAttribute('class'), /win-btn--accent/);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'modalCancelBtn', 'Cancel takes the focus');

  await page.click('#modalCancelBtn');
  assert.equal(await dialogOpen(page), false);
  assert.deepEqual(await calls(page), []);

  await openConfirm(page, { danger: true, confirmLabel: 'Elimina' });
  assert.match(await page.locator('#modalConfirmBtn').getAttribute('class'), /win-btn--danger/);
  assert.equal(await page.locator('#modalConfirmBtn').textContent(), 'Elimina');
  // The action starts after the dialog has closed.
  await page.evaluate(() => {
    window.modules.feedback.confirmModal({
      title: 't',
      text: 'x',
      onConfirm: () => window.calls.push(document.querySelector('#modalRoot .win-modal') ? 'open' : 'closed'),
    });
  });
  await page.click('#modalConfirmBtn');
  assert.deepEqual(await calls(page), ['closed']);
  await context.close();
});

test('Escape and presses on the overlay close like Cancel; a press that starts inside the box does not', async () => {
  const { page, context } = await openPage();
  // Escape with no dialog open does nothing.
  await page.keyboard.press('Escape');
  assert.equal(await page.locator('#modalRoot').innerHTML(), '');

  await openConfirm(page);
  await page.keyboard.press('Escape');
  assert.equal(await dialogOpen(page), false);

  await openConfirm(page);
  const box = await page.locator('.win-modal').boundingBox();
  // Pressed inside the box, released on the overlay.
  await page.mouse.move(box.x + 10, box.y + 10);
  await page.mouse.down();
  await page.mouse.move(5, 5);
  await page.mouse.up();
  assert.equal(await dialogOpen(page), true);
  // Pressed on the overlay.
  await page.mouse.move(5, 5);
  await page.mouse.down();
  assert.equal(await dialogOpen(page), false);
  await page.mouse.up();
  assert.deepEqual(await calls(page), []);
  await context.close();
});

test('opening a dialog replaces the shown one, whose action never runs', async () => {
  const { page, context } = await openPage();
  await openConfirm(page);
  await page.evaluate(() =>
    window.modules.feedback.confirmModal({ title: 'second', text: '', onConfirm: () => window.calls.push('second') }),
  );
  assert.equal(await page.locator('.win-modal').count(), 1);
  await page.click('#modalConfirmBtn');
  assert.deepEqual(await calls(page), ['second']);
  await context.close();
});

test('prompt dialog: focus with the text selected, trimmed result, blanks ignored, Enter submits', async () => {
  const { page, context } = await openPage();
  const openPrompt = (value) =>
    page.evaluate(
      (v) =>
        window.modules.feedback.promptModal({
          title: 'Rinomina',
          label: 'Nuovo nome',
          value: v,
          onConfirm: (text) => window.calls.push(text),
        }),
      value,
    );

  await openPrompt('report.pdf');
  const selection = await page.evaluate(() => {
    const input = document.activeElement;
    return { id: input.id, start: input.selectionStart, end: input.selectionEnd };
  });
  assert.deepEqual(selection, { id: 'modalPromptInput', start: 0, end: 'report.pdf'.length });
  assert.equal(await page.locator('#modalConfirmBtn').textContent(), 'Salva');

  const cases = [
    { typed: '   ', submit: 'click', stays: true, result: [] },
    { typed: '', submit: 'Enter', stays: true, result: [] },
    { typed: '  new name\t ', submit: 'click', stays: false, result: ['new name'] },
    { typed: ' a b ', submit: 'Enter', stays: false, result: ['new name', 'a b'] },
  ];
  for (const { typed, submit, stays, result } of cases) {
    if (!(await dialogOpen(page))) await openPrompt('x');
    await page.fill('#modalPromptInput', typed);
    if (submit === 'click') await page.click('#modalConfirmBtn');
    else await page.press('#modalPromptInput', 'Enter');
    assert.equal(await dialogOpen(page), stays, `typed ${JSON.stringify(typed)}`);
    if (stays)
      assert.equal(await page.locator('#modalRoot .win-field__hint, #modalRoot [role=alert]').count(), 0, 'no message');
    assert.deepEqual(await calls(page), result);
  }
  await context.close();
});

// The password dialog's action is a promise the test settles by hand.
function openPassword(page, opts = {}) {
  return page.evaluate((o) => {
    window.pending = [];
    window.modules.feedback.passwordModal({
      title: 'Inserisci la password',
      text: 'Vault: <i>x</i>',
      placeholder: 'Password del vault',
      ...o,
      onSubmit: (password) =>
        new Promise((resolve, reject) => {
          window.calls.push(password);
          window.pending.push({ resolve, reject });
        }),
    });
  }, opts);
}

const settle = (page, how, message) =>
  page.evaluate(
    ([h, m]) => {
      const p = window.pending.shift();
      if (h === 'resolve') p.resolve();
      else p.reject(m === null ? new Error('') : new Error(m));
    },
    [how, message ?? null],
  );

test('password dialog: exact password, one submission at a time, success closes', async () => {
  const { page, context } = await openPage();
  await openPassword(page);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'modalPasswordInput');
  assert.equal(await page.locator('.win-modal__text').textContent(), 'Vault: <i>x</i>');
  assert.equal(await page.getAttribute('#modalPasswordInput', 'placeholder'), 'Password del vault');
  assert.equal(await page.locator('#modalConfirmBtn').textContent(), 'Sblocca');
  assert.equal(await page.locator('#modalPasswordError').isVisible(), false);

  // Empty: nothing happens.
  await page.press('#modalPasswordInput', 'Enter');
  assert.deepEqual(await calls(page), []);

  await page.fill('#modalPasswordInput', ' secret ');
  await page.press('#modalPasswordInput', 'Enter');
  await page.press('#modalPasswordInput', 'Enter');
  assert.deepEqual(await calls(page), [' secret '], 'the second Enter is ignored while the first runs');
  assert.equal(await page.locator('#modalConfirmBtn .win-btn__spinner').count(), 1);
  assert.equal(await page.locator('#modalConfirmBtn').isDisabled(), true);

  await settle(page, 'resolve');
  await page.waitForFunction(() => !document.querySelector('#modalRoot .win-modal'));
  await context.close();
});

test('password dialog: a failure shows its message (or the wrong-password text) and allows another try', async () => {
  const { page, context } = await openPage();
  await openPassword(page);
  const cases = [
    { message: 'Questo vault è scaduto.', shown: 'Questo vault è scaduto.' },
    { message: null, shown: 'Password errata o file corrotto.' },
  ];
  for (const [i, { message, shown }] of cases.entries()) {
    await page.fill('#modalPasswordInput', `try${i}`);
    await page.click('#modalConfirmBtn');
    await settle(page, 'reject', message);
    await page.waitForFunction((text) => document.getElementById('modalPasswordError')?.textContent === text, shown);
    assert.equal(await page.locator('#modalPasswordError').isVisible(), true);
    assert.equal(await page.inputValue('#modalPasswordInput'), `try${i}`, 'the typed password stays');
    assert.equal(await page.locator('#modalConfirmBtn').isDisabled(), false);
    assert.equal(await page.locator('#modalConfirmBtn').textContent(), 'Sblocca');
    // Told on Unlock, which the error line describes (what a screen reader hears).
    assert.equal(await page.evaluate(() => document.activeElement.id), 'modalConfirmBtn');
    assert.equal(await page.getAttribute('#modalConfirmBtn', 'aria-describedby'), 'modalPasswordError');
  }
  // The next submission hides the error line while it runs.
  await page.click('#modalConfirmBtn');
  assert.equal(await page.locator('#modalPasswordError').isVisible(), false);
  assert.deepEqual(await calls(page), ['try0', 'try1', 'try1']);
  await context.close();
});

test('password dialog: reveal button switches the field; closing while running leaves later dialogs alone', async () => {
  const { page, context } = await openPage();
  await openPassword(page);
  await page.click('#modalPasswordReveal');
  assert.equal(await page.getAttribute('#modalPasswordInput', 'type'), 'text');
  await page.click('#modalPasswordReveal');
  assert.equal(await page.getAttribute('#modalPasswordInput', 'type'), 'password');

  const closers = [(p) => p.click('#modalCancelBtn'), (p) => p.keyboard.press('Escape'), (p) => p.mouse.click(3, 3)];
  for (const close of closers) {
    await openPassword(page);
    await page.fill('#modalPasswordInput', 'pw');
    await page.click('#modalConfirmBtn');
    await close(page);
    assert.equal(await dialogOpen(page), false);
    // Another dialog opens while the first action still runs.
    await page.evaluate(() => {
      window.firstPending = window.pending;
      window.modules.feedback.confirmModal({ title: 'other', text: '' });
    });
    await page.evaluate(() => window.firstPending.shift().resolve());
    await page.evaluate(() => new Promise((r) => setTimeout(r, 0)));
    assert.equal(await page.locator('.win-modal__title').textContent(), 'other', 'the finished action closes nothing');
    await page.click('#modalCancelBtn');
  }
  // A late failure does not touch a later dialog either.
  await openPassword(page);
  await page.fill('#modalPasswordInput', 'pw');
  await page.click('#modalConfirmBtn');
  await page.keyboard.press('Escape');
  await page.evaluate(() => {
    window.firstPending = window.pending;
  });
  await openPassword(page);
  await page.evaluate(() => window.firstPending.shift().reject(new Error('late')));
  await page.evaluate(() => new Promise((r) => setTimeout(r, 0)));
  assert.equal(await page.locator('#modalPasswordError').isVisible(), false);
  assert.equal(await page.locator('#modalConfirmBtn').isDisabled(), false);
  await context.close();
});

test('busy buttons keep their content aside and put it back', async () => {
  const { page, context } = await openPage();
  const result = await page.evaluate(() => {
    const { setBtnBusy } = window.modules.feedback;
    const btn = document.getElementById('createVaultBtn');
    const before = btn.innerHTML;
    setBtnBusy(null, true); // ignored
    setBtnBusy(btn, true);
    const busy = { html: btn.innerHTML, disabled: btn.disabled };
    setBtnBusy(btn, false);
    return { before, busy, after: btn.innerHTML, disabled: btn.disabled };
  });
  assert.equal(result.busy.html, '<span class="win-btn__spinner" aria-hidden="true"></span>');
  assert.equal(result.busy.disabled, true);
  assert.equal(result.after, result.before);
  assert.equal(result.disabled, false);
  await context.close();
});

// Keyboard and assistive technology: every kind of dialog, opened from a
// button by Enter and closed each of the three ways.
const DIALOG_KINDS = [
  { kind: 'confirm', focus: 'modalCancelBtn', ring: ['modalCancelBtn', 'modalConfirmBtn'], text: 'For good.' },
  {
    kind: 'prompt',
    focus: 'modalPromptInput',
    ring: ['modalPromptInput', 'modalCancelBtn', 'modalConfirmBtn'],
    text: null,
  },
  {
    kind: 'password',
    focus: 'modalPasswordInput',
    ring: ['modalPasswordInput', 'modalPasswordReveal', 'modalCancelBtn', 'modalConfirmBtn'],
    text: 'Vault: x',
  },
];

async function addOpener(page) {
  await page.evaluate(() => {
    const { confirmModal, promptModal, passwordModal } = window.modules.feedback;
    const open = {
      confirm: () => confirmModal({ title: 'Delete?', text: 'For good.', danger: true }),
      prompt: () => promptModal({ title: 'Rename', label: 'New name', value: 'a' }),
      password: () => passwordModal({ title: 'Unlock', text: 'Vault: x', onSubmit: () => new Promise(() => {}) }),
    };
    const opener = document.createElement('button');
    opener.id = 'opener';
    opener.type = 'button';
    opener.textContent = 'open';
    opener.addEventListener('click', () => open[window.kind]());
    document.querySelector('.win-view.is-active').prepend(opener);
  });
}

const focusedId = (page) => page.evaluate(() => document.activeElement?.id ?? null);

test('each dialog is named by its title, takes the focus, keeps Tab inside, and gives the focus back to its opener', async () => {
  const { page, context } = await openPage();
  await addOpener(page);
  const closers = {
    Escape: () => page.keyboard.press('Escape'),
    Cancel: async () => {
      while ((await focusedId(page)) !== 'modalCancelBtn') await page.keyboard.press('Tab');
      await page.keyboard.press('Enter');
    },
    overlay: () => page.mouse.click(3, 3),
  };
  for (const { kind, focus, ring, text } of DIALOG_KINDS) {
    for (const [how, close] of Object.entries(closers)) {
      const label = `${kind} closed by ${how}`;
      await page.evaluate((k) => {
        window.kind = k;
      }, kind);
      await page.focus('#opener');
      await page.keyboard.press('Enter');
      assert.equal(await focusedId(page), focus, label);
      const named = await page.evaluate(() => {
        const box = document.querySelector('#modalRoot .win-modal');
        const byRef = (attr) =>
          box.getAttribute(attr) ? document.getElementById(box.getAttribute(attr))?.textContent : null;
        return {
          role: box.getAttribute('role'),
          modal: box.getAttribute('aria-modal'),
          name: byRef('aria-labelledby'),
          description: byRef('aria-describedby'),
          frameInert: document.querySelector('.win-app').inert,
        };
      });
      assert.deepEqual(
        named,
        {
          role: 'dialog',
          modal: 'true',
          name: { confirm: 'Delete?', prompt: 'Rename', password: 'Unlock' }[kind],
          description: text,
          frameInert: true,
        },
        label,
      );

      // Tab goes round the dialog's controls and back to the first; Shift+Tab the other way.
      const start = ring.indexOf(focus);
      const forward = [];
      for (let i = 0; i < ring.length; i += 1) {
        await page.keyboard.press('Tab');
        forward.push(await focusedId(page));
      }
      assert.deepEqual(
        forward,
        ring.map((_, i) => ring[(start + 1 + i) % ring.length]),
        `${label}: Tab`,
      );
      const backward = [];
      for (let i = 0; i < ring.length; i += 1) {
        await page.keyboard.press('Shift+Tab');
        backward.push(await focusedId(page));
      }
      assert.deepEqual(
        backward,
        ring.map((_, i) => ring[(start - 1 - i + 2 * ring.length) % ring.length]),
        `${label}: Shift+Tab`,
      );

      await close();
      assert.equal(await dialogOpen(page), false, label);
      assert.equal(await focusedId(page), 'opener', `${label}: focus back on the opener`);
      assert.equal(await page.evaluate(() => document.querySelector('.win-app').inert), false, label);
    }
  }
  await context.close();
});

test("a dialog that replaces another gives the focus back to the first one's opener", async () => {
  const { page, context } = await openPage();
  await addOpener(page);
  await page.evaluate(() => {
    window.kind = 'confirm';
  });
  await page.focus('#opener');
  await page.keyboard.press('Enter');
  await page.evaluate(() => window.modules.feedback.promptModal({ title: 'Second', label: 'Name' }));
  assert.equal(await focusedId(page), 'modalPromptInput');
  await page.keyboard.press('Escape');
  assert.equal(await focusedId(page), 'opener');
  await context.close();
});

test("the password dialog's reveal button is named and tells whether the password shows", async () => {
  const { page, context } = await openPage();
  await openPassword(page);
  const reveal = page.locator('#modalPasswordReveal');
  assert.equal(await reveal.getAttribute('aria-label'), 'Mostra/nascondi');
  assert.equal(await reveal.getAttribute('title'), null, 'no tooltip');
  assert.equal(await reveal.getAttribute('aria-pressed'), 'false');
  await reveal.click();
  assert.equal(await reveal.getAttribute('aria-pressed'), 'true');
  await reveal.click();
  assert.equal(await reveal.getAttribute('aria-pressed'), 'false');
  await context.close();
});
