/* A library named libiksemel.so.3 that holds none of iksemel's functions:
   IksemelLibraryTest puts its folder first on the library path of a child
   process, whose loader then finds this one and not iksemel. */
int fake_iksemel_version(void) { return 0; }
