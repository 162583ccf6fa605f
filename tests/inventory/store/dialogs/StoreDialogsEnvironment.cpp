// The same texts, classes and locale as the store's own tests.
#include "../StoreTestEnvironment.cpp"
