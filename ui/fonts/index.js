// Entry of the small script that runs in the page's head, before the body.
import { registerEmbeddedFonts } from './embedded-fonts.js';

registerEmbeddedFonts();
