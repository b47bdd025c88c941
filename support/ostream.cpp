// ostream
