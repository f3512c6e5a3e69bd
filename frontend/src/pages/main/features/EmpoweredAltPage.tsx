// Empowered Left Alt: named profiles of "Alt+key" and "Shift+Alt+key"
// mappings and the active profile, all in the settings record.
import { useState } from 'react';
import { Row, useSettings } from '../settings/controls';
import { updateSettings, updateSettingsWith, type Settings } from '../settingsStore';
import { MappingEditor } from './MappingEditor';
import { newId } from './rules';

interface AltProfile {
  id: string;
  name: string;
  mappings: Record<string, string>;
  superchargedMappings: Record<string, string>;
  updatedAt?: string;
}

const profilesOf = (s: Settings): AltProfile[] => (Array.isArray(s.empoweredAltProfiles) ? (s.empoweredAltProfiles as AltProfile[]) : []);

export default function EmpoweredAltPage() {
  const { settings, loaded } = useSettings();
  const profiles = profilesOf(settings);
  const active = typeof settings.empoweredAltActiveProfileId === 'string' ? settings.empoweredAltActiveProfileId : '';
  const [name, setName] = useState('');
  const sharedAlt = settings.empoweredAltEnabled === true && settings.brutaloidEnabled === true && (settings.brutaloidVariant === 'full' || settings.brutaloidHalfKey === 'left');
  const add = async () => {
    // The first profile is "Default", without a change time of its own.
    const added = await updateSettingsWith((fresh) => {
      const have = profilesOf(fresh);
      const p: AltProfile = have.length === 0
        ? { id: newId('alt'), name: name.trim() || 'Default', mappings: {}, superchargedMappings: {} }
        : { id: newId('alt'), name: name.trim() || `Profile ${have.length + 1}`, mappings: {}, superchargedMappings: {}, updatedAt: new Date().toISOString() };
      return {
        empoweredAltProfiles: [...have, p],
        ...(typeof fresh.empoweredAltActiveProfileId === 'string' && fresh.empoweredAltActiveProfileId ? {} : { empoweredAltActiveProfileId: p.id }),
      };
    });
    if (added) setName('');
  };
  return (
    <div className="alt-page" data-testid="alt-page">
      {sharedAlt && <p className="notice warn">Brutaloid Mode also uses Left Alt as a pedal; the two will fight over the key.</p>}
      <Row label="Active profile">
        <select aria-label="Active profile" disabled={!loaded || profiles.length === 0} value={active}
          onChange={(e) => void updateSettings({ empoweredAltActiveProfileId: e.target.value || null })}>
          <option value="">{profiles.length === 0 ? 'No profiles yet' : 'None'}</option>
          {profiles.map((p) => <option key={p.id} value={p.id}>{p.name}</option>)}
        </select>
      </Row>
      {profiles.length === 0 && <p className="empty-state">No profiles yet. A profile maps Alt+key to a key, a key sequence or text.</p>}
      {profiles.map((p) => (
        <section key={p.id} className="panel">
          <div className="panel-head">
            <h3>{p.name}{p.id === active && <span className="badge">Active</span>}</h3>
            <button type="button" className="danger"
              onClick={() => void updateSettingsWith((fresh) => ({
                empoweredAltProfiles: profilesOf(fresh).filter((x) => x.id !== p.id),
                ...(fresh.empoweredAltActiveProfileId === p.id ? { empoweredAltActiveProfileId: null } : {}),
              }))}>
              Delete profile
            </button>
          </div>
          <MappingEditor testId={`alt-${p.name}-mappings`} keyLabel="Alt+key" shiftLabel="Shift+Alt+key" mappings={p.mappings ?? {}} shifted={p.superchargedMappings ?? {}}
            onSave={(m, s) => updateSettingsWith((fresh) => ({ empoweredAltProfiles: profilesOf(fresh).map((x) => (x.id === p.id ? { ...x, mappings: m, superchargedMappings: s, updatedAt: new Date().toISOString() } : x)) }))} />
        </section>
      ))}
      <div className="add-row">
        <input type="text" aria-label="New profile name" placeholder="New profile name" value={name} onChange={(e) => setName(e.target.value)} />
        <button type="button" disabled={!loaded} onClick={() => void add()}>Add profile</button>
      </div>
    </div>
  );
}
