/* Subsets many fonts in one process through the library's C API, as a
 * program embedding libglyphcut would.
 *
 *   apirun LIST
 *
 * LIST holds one font per line: a file path, a tab, and the glyph list in
 * the form of -n ("/A/B/c/"). Each font file is read whole into memory and
 * handed to glyphcut_subset in clear-text form (GLYPHCUT_CLEAR, the form a
 * list run writes its fonts in); the fonts written go to standard output one
 * after the other, the messages are dropped. Exits 1 when a file cannot be
 * read or a call fails, 0 otherwise.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "glyphcut/glyphcut.h"

static int read_file(const char* path, unsigned char** data, size_t* size) {
    FILE* f = fopen(path, "rb");
    if (f == NULL) return 0;
    /* Room for the whole file and a byte, so that one read takes it all. */
    struct stat st;
    size_t cap = fstat(fileno(f), &st) == 0 && st.st_size > 0 ? (size_t)st.st_size + 1 : 1 << 16, n = 0;
    unsigned char* buf = malloc(cap);
    for (;;) {
        if (buf == NULL) break;
        size_t got = fread(buf + n, 1, cap - n, f);
        n += got;
        if (n < cap) break;
        unsigned char* bigger = realloc(buf, cap * 2);
        if (bigger == NULL) {
            free(buf);
            buf = NULL;
            break;
        }
        buf = bigger;
        cap *= 2;
    }
    int ok = buf != NULL && !ferror(f);
    fclose(f);
    if (!ok) {
        free(buf);
        return 0;
    }
    *data = buf;
    *size = n;
    return 1;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fputs("usage: apirun LIST\n", stderr);
        return 2;
    }
    FILE* list = fopen(argv[1], "r");
    if (list == NULL) {
        perror(argv[1]);
        return 1;
    }
    char line[8192];
    int status = 0;
    while (fgets(line, sizeof line, list) != NULL) {
        line[strcspn(line, "\r\n")] = '\0';
        char* tab = strchr(line, '\t');
        if (tab == NULL) continue;
        *tab = '\0';
        unsigned char* font;
        size_t size;
        if (!read_file(line, &font, &size)) {
            fprintf(stderr, "apirun: cannot read %s\n", line);
            status = 1;
            continue;
        }
        void* out = NULL;
        size_t out_len = 0;
        if (glyphcut_subset(font, size, tab + 1, GLYPHCUT_CLEAR, &out, &out_len, NULL) != 0) {
            fprintf(stderr, "apirun: %s: glyphcut_subset failed\n", line);
            status = 1;
        }
        if (out_len > 0 && fwrite(out, 1, out_len, stdout) != out_len) status = 1;
        glyphcut_free(out);
        free(font);
    }
    fclose(list);
    if (fflush(stdout) != 0) status = 1;
    return status;
}
