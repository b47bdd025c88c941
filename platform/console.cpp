// Console calls and their test seam.
