// The platform's calls, for the program's code: one include for all of them.
#pragma once

#include "windef.h"
#include "winerror.h"
#include "winbase.h"
#include "winreg.h"
#include "winver.h"
#include "wincomm.h"
#include "wingdi.h"
#include "winuser.h"
#include "winres.h"
#include "windlg.h"
#include "mmsystem.h"
#include "commdlg.h"
#include "winprint.h"
#include "htmlhelp.h"
#include "mp3dec.h"
