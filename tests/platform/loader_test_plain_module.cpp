// A module without DllMain, which the native loader must refuse.
extern "C" __attribute__((visibility("default"))) int loaderTestPlainModule() { return 1; }
