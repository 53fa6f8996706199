/*
 * Storage for the program-wide login values, which start out null, false, zero or empty.
 */
#include "net/KxQuillon_Globals.h"

#include "net/KxQuillon_LoginInterface.h"

QPointer<KxQuillon_LoginInterface> loginInterface;
bool isVisitor = false;
QString currentUserName;
int currentUserId = 0;
QString accountRole;
QString pageKeyL;
QString pageKeyM;
