// Link unit of libZamtaNetClient.so. The modules' static initialisers do the library's set-up.
#include "Zamta/ZamtaBase.h"
