// What the system prefers for a first start, before the user has picked a
// language or a theme: in the desktop host the desktop's own settings, as the
// host hands them over; in a plain browser the browser's languages and its
// prefers-color-scheme.
import { desktopPreferences } from '../host/bridge.js';

const LANGUAGES = ['it', 'en'];

// The first of `languages` (BCP 47 tags, in the user's order) the interface
// speaks, or undefined.
export function interfaceLanguageOf(languages) {
  for (const tag of languages ?? []) {
    const primary = String(tag).toLowerCase().split(/[-_]/)[0];
    if (LANGUAGES.includes(primary)) return primary;
  }
  return undefined;
}

// { lang?, theme? }: only what the system actually says.
export function systemPreferences(scope = globalThis) {
  const desktop = desktopPreferences(scope);
  if (desktop) {
    return {
      lang: LANGUAGES.includes(desktop.language) ? desktop.language : undefined,
      theme: ['light', 'dark'].includes(desktop.colorScheme) ? desktop.colorScheme : undefined,
    };
  }
  const navigator = scope.navigator;
  const languages = navigator?.languages?.length ? navigator.languages : [navigator?.language].filter(Boolean);
  const media = typeof scope.matchMedia === 'function' ? scope.matchMedia.bind(scope) : null;
  let theme;
  if (media?.('(prefers-color-scheme: dark)').matches) theme = 'dark';
  else if (media?.('(prefers-color-scheme: light)').matches) theme = 'light';
  return { lang: interfaceLanguageOf(languages), theme };
}
