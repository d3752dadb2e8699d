/* Stands in for an image editor's program file: only its header's machine
   field is read. */
int main(void) { return 0; }
