// Placeholder entry of the stand-alone linter until its command line lands.
int main() { return 0; }
