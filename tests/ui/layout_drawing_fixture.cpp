// The layouts drawn as text of the model's tests, for the dialogs' tests.
#include "model/layout_fixture.cpp"
