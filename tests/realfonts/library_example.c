/*
 * Reads up to 16 MiB of a font, has the library cut it to the glyphs listed in the second
 * argument, and passes the PFB to standard output.
 */
#include <glyphcut/glyphcut.h>
#include <stdio.h>

int main(int argc, char** argv) { /* example FONT /A/a/ > OUT.pfb */
    static char font[1 << 24];
    FILE* f = argc == 3 ? fopen(argv[1], "rb") : NULL;
    if (f == NULL) return 2;
    size_t n = fread(font, 1, sizeof font, f);
    fclose(f);
    void* out;
    size_t len;
    char* messages;
    int rc = glyphcut_subset(font, n, argv[2], GLYPHCUT_PFB, &out, &len, &messages);
    if (messages) fputs(messages, stderr);
    fwrite(out, 1, len, stdout);
    glyphcut_free(out);
    glyphcut_free(messages);
    return rc;
}
