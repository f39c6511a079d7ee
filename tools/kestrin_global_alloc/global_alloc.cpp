// The program's operator new/delete, served by kestrin::alloc::Alloc.
#include "kestrin/alloc_new_delete.h"
