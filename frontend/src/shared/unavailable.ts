// A control whose command the program does not have yet is hidden, or shown
// disabled with this reason (its tooltip, or a line beside it); it never
// calls the command to be answered "Command … not found". When the command
// arrives in the command table, the control calls it through `invoke` again.
export function notAvailableYet(feature: string): string {
  return `${feature} is not available in this version yet.`;
}
