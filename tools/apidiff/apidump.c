/* Runs the library's C API on every font named on standard input (one path
 * a line) with a table of option sets, on the whole file and on two
 * cut-short copies, and prints every result: status, output length and an
 * FNV-1a hash of its bytes, messages and report. Two builds of the library
 * print the same text when they behave the same (tools/apidiff/run.sh). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "glyphcut/glyphcut.h"

static unsigned long long fnv(const unsigned char* p, size_t n) {
    unsigned long long h = 1469598103934665603ULL;
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ULL;
    return h;
}

static void show(const char* tag, int st, void* out, size_t len, char* msg, char* rep) {
    printf("%s st=%d len=%zu null=%d h=%016llx\n", tag, st, len, out == NULL, out ? fnv(out, len) : 0ULL);
    printf("msg<<%s>>\nrep<<%s>>\n", msg ? msg : "(null)", rep ? rep : "(null)");
    glyphcut_free(out);
    glyphcut_free(msg);
    glyphcut_free(rep);
}

int main(void) {
    char path[4096];
    struct {
        const char* list;
        int form;
        int flags;
        const char* name;
        const char* text;
    } sets[] = {
        {"/A/B/C/a/b/c/d/e/f/g/", GLYPHCUT_PFA, 0, NULL, NULL},
        {"/A/B/C/a/b/c/d/e/f/g/", GLYPHCUT_PFB, GLYPHCUT_VERBOSE, "f.pfb", NULL},
        {"/a/b/", GLYPHCUT_CLEAR, GLYPHCUT_RENUMBER_SUBRS, NULL, NULL},
        {NULL, GLYPHCUT_PFA, 0, NULL, NULL},
        {NULL, GLYPHCUT_PFB, GLYPHCUT_VERBOSE, NULL, NULL},
        {NULL, GLYPHCUT_CLEAR, 0, NULL, NULL},
        {"/a/e/o/", GLYPHCUT_PDF, GLYPHCUT_SUBSET_TAG, NULL, NULL},
        {NULL, GLYPHCUT_PDF, GLYPHCUT_PDF_NO_TRAILER | GLYPHCUT_DROP_UNIQUEID, NULL, "Hello"},
        {"/A/", GLYPHCUT_PFA, GLYPHCUT_LIST_GLYPHS | GLYPHCUT_VERBOSE, NULL, NULL},
    };
    int nsets = (int)(sizeof sets / sizeof sets[0]);
    while (fgets(path, sizeof path, stdin)) {
        path[strcspn(path, "\n")] = 0;
        FILE* f = fopen(path, "rb");
        if (!f) continue;
        fseek(f, 0, SEEK_END);
        long sz = ftell(f);
        fseek(f, 0, SEEK_SET);
        unsigned char* buf = malloc(sz > 0 ? (size_t)sz : 1);
        size_t n = fread(buf, 1, (size_t)sz, f);
        fclose(f);
        printf("== %s\n", path);
        for (int cut = 0; cut < 3; ++cut) {
            size_t len = cut == 0 ? n : cut == 1 ? n * 2 / 3 : n / 50;
            /* an exact-size copy, so that a read past the end is caught */
            unsigned char* font = malloc(len ? len : 1);
            memcpy(font, buf, len);
            for (int k = 0; k < nsets; ++k) {
                char tag[64];
                snprintf(tag, sizeof tag, "cut%d set%d", cut, k);
                glyphcut_options o;
                glyphcut_options_init(&o);
                o.glyph_list = sets[k].list;
                o.form = sets[k].form;
                o.flags = sets[k].flags;
                o.name = sets[k].name;
                o.text = sets[k].text;
                void* out = NULL;
                size_t ol = 0;
                char* msg = NULL;
                char* rep = NULL;
                int st = glyphcut_subset_opt(font, len, &o, &out, &ol, &msg, k == 6 ? &rep : NULL);
                show(tag, st, out, ol, msg, rep);
            }
            void* out = NULL;
            size_t ol = 0;
            char* msg = NULL;
            int st = glyphcut_subset(font, len, "/a/", GLYPHCUT_PFA, &out, &ol, &msg);
            show("plain", st, out, ol, msg, NULL);
            free(font);
        }
        free(buf);
    }
    void* out = NULL;
    size_t ol = 0;
    char* msg = NULL;
    int st = glyphcut_subset(NULL, 0, "/a/", GLYPHCUT_PFA, &out, &ol, &msg);
    show("empty", st, out, ol, msg, NULL);
    st = glyphcut_subset("%!x\n", 4, NULL, GLYPHCUT_PFB, &out, &ol, &msg);
    show("tiny", st, out, ol, msg, NULL);
    return 0;
}
