// Compile-time checks of the typed command contract, run by `tsc --noEmit`
// (never imported by a page): every line marked @ts-expect-error must stay an
// error, or `tsc` fails with "Unused '@ts-expect-error' directive".
import { invoke, type CommandRequest } from './bridge';

export function contractChecks(): void {
  // A name the command table lacks.
  // @ts-expect-error
  void invoke('no_such_command');
  // A required argument left out, with or without a result type.
  // @ts-expect-error
  void invoke('get_snippet');
  // @ts-expect-error
  void invoke<string[]>('get_snippet', {});
  // A key the command does not read, and a value of the wrong kind.
  // @ts-expect-error
  void invoke('get_snippet', { snippetId: 'a' });
  // @ts-expect-error
  void invoke('set_expansion_disabled', { disabled: 'yes' });
  // Arguments to a command that takes none.
  // @ts-expect-error
  void invoke('get_all_snippets', { id: 'a' });
  // A shell-plugin command the permission set does not name.
  // @ts-expect-error
  void invoke('plugin:window|close');
  // A name held with arguments of another command.
  // @ts-expect-error
  const mismatched: CommandRequest = { cmd: 'get_snippet', args: { ids: ['a'] } };
  void mismatched;
  // One of several names, with arguments that suit none of them.
  const which = Math.random() > 0.5 ? ('focus_enable_hardcore' as const) : ('focus_disable_hardcore' as const);
  // @ts-expect-error
  void invoke(which, { id: 'a' });

  // The forms pages use.
  void invoke('get_all_snippets');
  void invoke<unknown[]>('get_all_snippets', {});
  void invoke('session_log_write', { level: 'info', msg: 'm' });
  void invoke('session_log_write', { level: 'info', msg: 'm', windowLabel: null });
  void invoke(which, { password: 'p' });
  void invoke('plugin:event|emit', { event: 'e', payload: null });
  const held: CommandRequest = { cmd: 'delete_snippet', args: { id: 'a' } };
  void invoke(held.cmd, held.args);
}
