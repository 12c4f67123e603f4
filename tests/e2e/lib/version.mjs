// The project's one version, read from the root CMakeLists.txt's project() line, which the build embeds in the page.
import { readFileSync } from 'node:fs';

const cmake = readFileSync(new URL('../../../CMakeLists.txt', import.meta.url), 'utf8');

export const VERSION = cmake.match(/^project\(kernwell VERSION (\d+\.\d+\.\d+)/m)[1];

// The text in the page's sources that the build replaces with VERSION.
export const VERSION_PLACEHOLDER = '@KERNWELL_VERSION@';
