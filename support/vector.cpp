// vector
