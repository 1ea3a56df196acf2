// The test programs' precompiled headers are built in a target of their own
// (tw_test_pch), with only the settings every test program shares; the
// compiler uses a precompiled header only where every macro it was made with
// is defined alike. That target needs one source of its own: this one.
