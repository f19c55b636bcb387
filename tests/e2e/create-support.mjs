// Helpers for the Create and Open view tests: choosing files, pressing the
// workflow buttons and reading what the views show.
export async function ready(page) {
  await page.waitForSelector('body[data-ready="true"]');
}

export function textFile(name, content, mimeType = 'text/plain') {
  return { name, mimeType, buffer: Buffer.isBuffer(content) ? content : Buffer.from(content) };
}

export async function chooseFile(page, file) {
  await page.setInputFiles('#fileInput', file);
}

export async function fillPasswords(page, password, confirm = password) {
  await page.fill('#password', password);
  await page.fill('#confirmPassword', confirm);
}

export const statusLine = (page, id) =>
  page.$eval(`#${id}`, (el) => ({
    text: el.textContent,
    look: el.classList.contains('is-error') ? 'error' : el.classList.contains('is-success') ? 'success' : 'neutral',
  }));

// Presses a workflow button and waits until its run has ended (button
// usable again, status line no longer in its working text). The line is
// emptied first, so a slow page can never pass the previous press's text off
// as this one's.
async function pressAndSettle(page, buttonId, lineId, workingTexts) {
  await page.$eval(`#${lineId}`, (line) => {
    line.textContent = '';
  });
  await page.click(`#${buttonId}`);
  await page.waitForFunction(
    ({ buttonId, lineId, workingTexts }) => {
      const button = document.getElementById(buttonId);
      const text = document.getElementById(lineId).textContent;
      return !button.disabled && text !== '' && !workingTexts.includes(text);
    },
    { buttonId, lineId, workingTexts },
  );
  return statusLine(page, lineId);
}

export const pressCreate = (page) =>
  pressAndSettle(page, 'createVaultBtn', 'createStatus', ['Crittografia in corso...', 'Encrypting...']);

export const pressOpen = (page) =>
  pressAndSettle(page, 'openVaultBtn', 'openStatus', ['Decrittazione in corso...', 'Decrypting...']);

export async function createVault(page, { file = textFile('note.txt', 'hello'), password = 'secret-pass' } = {}) {
  await chooseFile(page, file);
  await fillPasswords(page, password);
  return pressCreate(page);
}

export const shownLink = (page) => page.$eval('#shareLinkAside', (el) => el.textContent);

// The vault id named by the Share panel's link.
export async function createdId(page) {
  return new URL(await shownLink(page)).searchParams.get('v');
}

export const isDisabled = (page, id) => page.$eval(`#${id}`, (el) => el.disabled);
export const statusBarText = (page) => page.$eval('#statusText', (el) => el.textContent);
export const toastCount = (page) => page.$$eval('#toastRoot .win-toast', (list) => list.length);

export async function openVaultFile(page, { doc, text, name = 'file.vault', password }) {
  const body = text ?? JSON.stringify(doc);
  await page.setInputFiles('#vaultInput', { name, mimeType: 'application/octet-stream', buffer: Buffer.from(body) });
  await page.fill('#unlockPassword', password);
  return pressOpen(page);
}

export async function showView(page, view) {
  await page.click(`.win-nav__item[data-view="${view}"]`);
  await page.waitForSelector(`.win-view[data-view="${view}"].is-active`);
}

// Types a local moment ("YYYY-MM-DDTHH:mm") into the Create view's expiry
// control digit by digit, in the order and clock of the page's language, as
// a person would; returns what the control holds afterwards.
export async function typeExpiry(page, value) {
  const [, year, month, day, hour, minute] = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})/.exec(value);
  const english = (await page.getAttribute('html', 'lang')) === 'en';
  const hours = Number(hour);
  const keys = english
    ? `${month}${day}${year}${String(hours % 12 === 0 ? 12 : hours % 12).padStart(2, '0')}${minute}${hours < 12 ? 'a' : 'p'}`
    : `${day}${month}${year}${hour}${minute}`;
  await page.click('#expiryControl .win-datetime__part');
  await page.keyboard.type(keys);
  return page.inputValue('#expiresAt');
}
