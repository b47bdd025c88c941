// Plug-in module loader.
