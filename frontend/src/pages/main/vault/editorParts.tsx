// Pieces shared by the vault's two password editors (protected entries and
// insecure passwords): labelled fields and the automatic-login options.
import type { ReactNode } from 'react';
import { StepsEditor } from './StepsEditor';
import type { AnyStep } from './autoLoginSteps';

export function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="field">
      <span>{label}</span>
      {children}
    </label>
  );
}

export function Check({ label, checked, onChange, disabled }: { label: string; checked: boolean; onChange: (v: boolean) => void; disabled?: boolean }) {
  return (
    <label className="check-line">
      <input type="checkbox" checked={checked} disabled={disabled} onChange={(e) => onChange(e.target.checked)} />
      {label}
    </label>
  );
}

export interface AutoLoginForm {
  autoInsertUsername: boolean;
  autoSubmit: boolean;
  advancedAutologinEnabled: boolean;
  advancedAutologinSteps: AnyStep[];
}

// The advanced sequence overrides the two simple options, so they are
// disabled while it is on.
export function AutoLoginFields({ form, onChange }: { form: AutoLoginForm; onChange: (patch: Partial<AutoLoginForm>) => void }) {
  return (
    <fieldset className="autologin">
      <legend>Automatic login</legend>
      <Check
        label="Auto-insert username and password (TAB)"
        checked={form.autoInsertUsername}
        disabled={form.advancedAutologinEnabled}
        onChange={(v) => onChange({ autoInsertUsername: v })}
      />
      <Check label="Auto-submit (ENTER)" checked={form.autoSubmit} disabled={form.advancedAutologinEnabled} onChange={(v) => onChange({ autoSubmit: v })} />
      <Check
        label="Use advanced sequence (overrides options above)"
        checked={form.advancedAutologinEnabled}
        onChange={(v) => onChange({ advancedAutologinEnabled: v })}
      />
      {form.advancedAutologinEnabled && <StepsEditor steps={form.advancedAutologinSteps} onChange={(s) => onChange({ advancedAutologinSteps: s })} />}
    </fieldset>
  );
}
