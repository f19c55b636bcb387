// Light and dark theme: the root's data-theme attribute and the toggle's icon.
import { preferences, toggleTheme } from '../../store/preferences.js';

export function applyTheme(theme = preferences.theme) {
  const dark = theme === 'dark';
  document.documentElement.dataset.theme = String(theme);
  const icon = document.getElementById('themeIcon');
  if (!icon) return;
  // The icon shows the theme in force: a moon when dark, a sun otherwise.
  const name = dark ? 'moon' : 'sun';
  icon.dataset.icon = name;
  icon.querySelector('use')?.setAttribute('href', `#i-${name}`);
}

export function initThemeToggle() {
  document.getElementById('themeToggle')?.addEventListener('click', () => {
    applyTheme(toggleTheme());
  });
}
