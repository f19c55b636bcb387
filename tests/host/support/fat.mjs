// A FAT drive for the tests: an image made by mkfs.vfat, mounted through
// FUSE by fusefat (the kernel here has no vfat module; FUSE needs none). Like
// a USB stick it has no nameless files (O_TMPFILE), no links, and modes it
// does not keep.
import { spawnSync } from 'node:child_process';
import { mkdir, rm } from 'node:fs/promises';
import { join } from 'node:path';

export function fatAvailable() {
  const found = (tool) => spawnSync('sh', ['-c', `command -v ${tool}`]).status === 0;
  return found('fusefat') && found('mkfs.vfat') && found('fusermount');
}

// Mounts a fresh FAT32 drive of `mib` MiB at <root>/fat: { path, unmount }.
export async function mountFat(root, mib = 512) {
  const image = join(root, 'fat.img');
  const path = join(root, 'fat');
  await mkdir(path, { recursive: true });
  const run = (command, args) => {
    const done = spawnSync(command, args, { encoding: 'utf8' });
    if (done.status !== 0) throw new Error(`${command} ${args.join(' ')}: ${done.stderr || done.status}`);
  };
  run('truncate', ['-s', `${mib}M`, image]);
  run('mkfs.vfat', ['-F', '32', image]);
  run('fusefat', ['-o', 'rw+', image, path]);
  const mounted = spawnSync('findmnt', ['-n', '-o', 'FSTYPE', path], { encoding: 'utf8' }).stdout.trim();
  if (mounted !== 'fuse.fusefat') throw new Error(`fusefat did not mount ${path} (${mounted || 'nothing'})`);
  return {
    path,
    unmount: async () => {
      spawnSync('fusermount', ['-u', path]);
      await rm(image, { force: true });
    },
  };
}
