// Preloaded into the test host: reports every heap block that is freed (or
// moved by realloc) while it still holds a given secret, with the stack of
// the call that freed it. A memory scan of a finished process sees such a
// copy only until the allocator hands its memory out again; this sees each
// one as it goes.
//
// The secrets (up to four) come masked, each byte XOR 0x5a, as hex, one a
// line, in the file named by VELMORA_FREED_SECRET, so neither the
// environment nor this library's memory holds them in clear; reports are
// appended to VELMORA_FREED_REPORT. The heaps of glibc's thread arenas that
// the process frees blocks of are appended to VELMORA_FREED_ARENAS, one base
// address a line, so a memory scan can tell glibc's memory (the host's code)
// from WebKit's own allocator's.
// Only processes whose executable's name starts with "velmora" watch:
// WebKit's own processes inherit the preload too.
// Blocks WebKit frees through its own allocator never reach free() here.
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <malloc.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kMask = 0x5a, kMost = 256, kSecrets = 4 };

// glibc's own allocator entry points, which the free() and realloc() below pass on to.
extern void __libc_free(void *block);                   // NOLINT(bugprone-reserved-identifier)
extern void *__libc_realloc(void *block, size_t size);  // NOLINT(bugprone-reserved-identifier)

static unsigned char masked[kSecrets][kMost];
static size_t masked_length[kSecrets];
static int secrets;
static int report = -1;
static int arenas_out = -1;
static __thread int inside;

static int hex_digit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

__attribute__((constructor)) static void start(void) {
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return;
  exe[n] = 0;
  const char *name = strrchr(exe, '/');
  if (strncmp(name ? name + 1 : exe, "velmora", 7) != 0) return;
  const char *secret_file = getenv("VELMORA_FREED_SECRET");
  const char *report_file = getenv("VELMORA_FREED_REPORT");
  if (!secret_file || !report_file) return;
  const int in = open(secret_file, O_RDONLY);
  if (in < 0) return;
  char text[kSecrets * (2 * kMost + 1)];
  const ssize_t got = read(in, text, sizeof text);
  close(in);
  for (ssize_t i = 0; i < got && secrets < kSecrets;) {
    if (text[i] == '\n') {
      if (masked_length[secrets] > 0) secrets++;
      i++;
      continue;
    }
    const int high = i + 1 < got ? hex_digit(text[i]) : -1, low = i + 1 < got ? hex_digit(text[i + 1]) : -1;
    if (high < 0 || low < 0 || masked_length[secrets] == kMost) break;
    masked[secrets][masked_length[secrets]++] = (unsigned char)(high * 16 + low);
    i += 2;
  }
  if (secrets < kSecrets && masked_length[secrets] > 0) secrets++;
  // The first call of backtrace() loads its unwinder, which allocates: done here, once.
  void *frames[2];
  backtrace(frames, 2);
  report = open(report_file, O_WRONLY | O_CREAT | O_APPEND, 0600);
  const char *arenas_file = getenv("VELMORA_FREED_ARENAS");
  if (arenas_file) arenas_out = open(arenas_file, O_WRONLY | O_CREAT | O_APPEND, 0600);
}

// glibc's chunk header: the size word before a block, with its flag bits.
enum { kMmapped = 2, kNonMainArena = 4 };
// A thread arena's heap is HEAP_MAX_SIZE (64 MiB on 64-bit) and aligned to it.
static const uintptr_t kArenaHeap = (uintptr_t)64 << 20;
enum { kArenas = 128 };
static uintptr_t arena_base[kArenas];
static int arena_count;
static int arena_lock;

// Notes the thread-arena heap that `block` lies in (the main arena is
// [heap], mapped blocks go back to the system when freed).
static void note_arena(void *block) {
  if (!block || arenas_out < 0) return;
  const size_t size_word = ((const size_t *)block)[-1];
  if ((size_word & kMmapped) || !(size_word & kNonMainArena)) return;
  const uintptr_t base = (uintptr_t)block & ~(kArenaHeap - 1);
  while (__atomic_exchange_n(&arena_lock, 1, __ATOMIC_ACQUIRE)) {}
  int known = 0;
  for (int i = 0; i < arena_count && !known; i++) known = arena_base[i] == base;
  if (!known && arena_count < kArenas) {
    arena_base[arena_count++] = base;
    char line[32];
    const int length = snprintf(line, sizeof line, "%lx\n", (unsigned long)base);
    if (write(arenas_out, line, (size_t)length) < 0) {}
  }
  __atomic_store_n(&arena_lock, 0, __ATOMIC_RELEASE);
}

// Where secret `which` lies in `size` bytes at `at`, or NULL.
static const unsigned char *find(int which, const unsigned char *at, size_t size) {
  const unsigned char *secret = masked[which];
  const size_t length = masked_length[which];
  if (size < length) return NULL;
  const unsigned char first = secret[0] ^ kMask;
  const unsigned char *end = at + size - length + 1;
  for (const unsigned char *p = at; p < end; p++) {
    p = memchr(p, first, (size_t)(end - p));
    if (!p) return NULL;
    size_t k = 1;
    while (k < length && (p[k] ^ kMask) == secret[k]) k++;
    if (k == length) return p;
  }
  return NULL;
}

// Where a secret lies in a live block, or -1.
static long held_at(void *block) {
  if (!block || report < 0 || inside) return -1;
  const size_t size = malloc_usable_size(block);
  for (int which = 0; which < secrets; which++) {
    const unsigned char *hit = find(which, block, size);
    if (hit) return (long)(hit - (const unsigned char *)block);
  }
  return -1;
}

static void tell(const char *how, size_t usable, long at) {
  inside = 1;
  char line[160];
  const int length =
      snprintf(line, sizeof line, "%s: a block of %zu usable bytes holding the secret at +%ld\n", how, usable, at);
  if (write(report, line, (size_t)length) < 0) {}
  void *frames[48];
  backtrace_symbols_fd(frames, backtrace(frames, 48), report);
  if (write(report, "\n", 1) < 0) {}
  inside = 0;
}

void free(void *block) {
  note_arena(block);
  const long at = held_at(block);
  if (at >= 0) tell("free", malloc_usable_size(block), at);
  __libc_free(block);
}

// A block that grows in place leaves no copy behind; one that moves does.
void *realloc(void *block, size_t size) {
  note_arena(block);
  const long at = held_at(block);
  if (at < 0) return __libc_realloc(block, size);
  const size_t usable = malloc_usable_size(block);
  void *moved = __libc_realloc(block, size);
  if (size == 0 || (moved != NULL && moved != block)) tell("realloc", usable, at);
  return moved;
}
