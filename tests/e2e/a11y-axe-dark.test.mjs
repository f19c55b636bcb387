// axe-core over every view and state in the dark theme (see a11y-axe-scan.mjs).
import { scanTheme } from './a11y-axe-scan.mjs';

scanTheme('dark');
