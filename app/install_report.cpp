/*
 * Builds the message shown when an install stops. The head names what failed: a preset record in
 * both registry hives, one file in the folder, or a payload with nothing to write. The system's
 * text for the error code follows, then a closing line that fits the case.
 */
#include "app/install_report.h"

#include <windows.h>

#include "base/bounded_text.h"
#include "base/system_error.h"

void DescribeInstallFailure(const InstallFailure& failure, const char* folder, char* message, size_t capacity) {
  // The precision limits (%.259s, %.99s, %.399s) cap each inserted text, so the longest head stays
  // well below this size.
  char head[1200];
  if (failure.registryKey) {
    // Preset records go to the registry, never to the folder.
    wsprintfA(head,
              "The presets \"%.259s\" could not be stored in the registry, neither under\n"
              "HKEY_CURRENT_USER\\%.99s nor under\nHKEY_LOCAL_MACHINE\\%.99s.\n\n",
              failure.fileName, failure.registryKey, failure.registryKey);
  } else if (failure.fileName[0]) {
    wsprintfA(head, "The file \"%.259s\" could not be written to the folder:\n%.399s\n\n", failure.fileName,
              folder);
  } else {
    // Neither a registry key nor a file name means the payload had no file to write.
    wsprintfA(head, "This installer carries no plug-in files to write to the folder:\n%.399s\n\n", folder);
  }
  char reason[512];
  SystemErrorText(failure.error, reason, sizeof reason);

  CopyText(message, capacity, head);
  AppendText(message, capacity, "Reason: ");
  AppendText(message, capacity, reason);
  AppendText(message, capacity,
             failure.registryKey ? "\nThe installation is not complete: these presets are missing."
                                 : "\nThe installation is not complete. Please choose another folder and try again.");
}
