/* Copies a short literal into a small block from malloc. */
void main() { char *p = malloc(4); strcpy(p, "four"); }
