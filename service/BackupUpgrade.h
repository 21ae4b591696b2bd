#pragma once
// Backups as meant values, whatever format wrote them. Pure: no I/O.

#include "service/BackupFile.h"

namespace Service {

// A backup parsed from a format-1 file holds what the link returned then:
// one-register numbers of a sensor in byte order 1 or 2 byte-swapped, and
// texts as they lay in the registers. Converts them to meant values: the
// numbers by the byte order the file records, the texts by the reordering
// that turns the file's serial-number parameter into its sensor's serial
// number (which the file records as meant); texts stay as they are when no
// reordering does. Format 2 is left as it is.
void toMeantValues(Backup& backup);

// Every parameter that holds an access code, by its identifier or Name,
// withheld: older files and other tools' files may hold one.
void withholdAccessCodes(Backup& backup);

}  // namespace Service
