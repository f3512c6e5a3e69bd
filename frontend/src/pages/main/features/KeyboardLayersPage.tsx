// Keyboard Layers: the `keyboardLayers` list of the settings record. A
// trigger held by another layer cannot be chosen; one shared with another
// feature is only warned about.
import { useState } from 'react';
import { Row, useSettings } from '../settings/controls';
import { updateSettingsWith, type Settings } from '../settingsStore';
import { MappingEditor } from './MappingEditor';
import { kLayerTriggerKeys, kTriggerTaken, newId, triggerConflicts, triggerTakenByLayer, type KeyboardLayer } from './rules';

function Switch({ label, on, onClick }: { label: string; on: boolean; onClick: () => void }) {
  return (
    <button type="button" role="switch" aria-checked={on} aria-label={label} className={`switch ${on ? 'on' : ''}`} onClick={onClick}>
      <span className="knob" />
    </button>
  );
}

// Key names are matched without regard to case ("Space" is the Spacebar).
const triggerOption = (key: string): string => kLayerTriggerKeys.find((k) => k.value.toLowerCase() === key.toLowerCase())?.value ?? key;

const layersOf = (s: Settings): KeyboardLayer[] => (Array.isArray(s.keyboardLayers) ? (s.keyboardLayers as KeyboardLayer[]) : []);

export default function KeyboardLayersPage() {
  const { settings, loaded } = useSettings();
  const layers = layersOf(settings);
  const [name, setName] = useState('');
  const edit = (change: (all: KeyboardLayer[]) => KeyboardLayer[] | null) =>
    updateSettingsWith((fresh) => {
      const next = change(layersOf(fresh));
      return next === null ? null : { keyboardLayers: next };
    });
  const patch = (id: string, change: Partial<KeyboardLayer>) =>
    edit((all) => {
      // A trigger another layer took meanwhile is still refused.
      if (change.triggerKey !== undefined && triggerTakenByLayer(change.triggerKey, all, id)) return null;
      return all.map((l) => (l.id === id ? { ...l, ...change, updatedAt: new Date().toISOString() } : l));
    });
  // The first layer is a Space layer; later ones are named by their place
  // and start without a trigger.
  const add = () => {
    void edit((all) => {
      const first = all.length === 0;
      const n = name.trim() || (first ? 'Space Layer' : `Layer ${all.length + 1}`);
      return [...all, { id: newId('layer'), name: n, triggerKey: first ? 'Space' : '', shortcutTriggerKey: '', activationDelayMs: 150, enabled: true, mappings: {}, superchargedMappings: {}, playSound: true, passthroughIfUnused: false, cardinal: false, updatedAt: new Date().toISOString() }];
    });
    setName('');
  };
  return (
    <div className="layers-page" data-testid="layers-page">
      {layers.length === 0 && <p className="empty-state">No layers yet. A layer turns a held key into a modifier of its own.</p>}
      {layers.map((l) => {
        const conflicts = triggerConflicts(l.triggerKey, settings);
        return (
          <section key={l.id} className="panel" data-testid={`layer-${l.name}`}>
            <div className="panel-head">
              <h3>{l.name}</h3>
              <button type="button" className="danger" onClick={() => void edit((all) => all.filter((x) => x.id !== l.id))}>Delete layer</button>
            </div>
            <Row label="Trigger key">
              <select aria-label="Trigger key" data-testid="layer-trigger" value={triggerOption(l.triggerKey)} onChange={(e) => void patch(l.id, { triggerKey: e.target.value })}>
                {kLayerTriggerKeys.map((k) => {
                  const taken = triggerTakenByLayer(k.value, layers, l.id);
                  return <option key={k.value} value={k.value} disabled={taken}>{taken ? `${k.label} — ${kTriggerTaken}` : k.label}</option>;
                })}
              </select>
            </Row>
            {conflicts.length > 0 && <p className="notice warn">{conflicts.join(' and ')} also {conflicts.length === 1 ? 'uses' : 'use'} this key.</p>}
            <Row label="Passthrough if unused" hint="A tap types the key itself; allows 0 ms activation">
              <Switch label="Passthrough if unused" on={l.passthroughIfUnused === true} onClick={() => void patch(l.id, { passthroughIfUnused: !l.passthroughIfUnused })} />
            </Row>
            <Row label="Cardinal layer" hint="Arrow-style layer kept while the trigger is held">
              <Switch label="Cardinal layer" on={l.cardinal === true} onClick={() => void patch(l.id, { cardinal: !l.cardinal })} />
            </Row>
            <Row label="Layer enabled">
              <Switch label="Layer enabled" on={l.enabled !== false} onClick={() => void patch(l.id, { enabled: !(l.enabled !== false) })} />
            </Row>
            <MappingEditor testId={`layer-${l.name}-mappings`} keyLabel="Key" shiftLabel="With Shift" mappings={l.mappings ?? {}} shifted={l.superchargedMappings ?? {}}
              onSave={(m, s) => patch(l.id, { mappings: m, superchargedMappings: s })} />
          </section>
        );
      })}
      <div className="add-row">
        <input type="text" aria-label="New layer name" placeholder="New layer name" value={name} onChange={(e) => setName(e.target.value)} />
        <button type="button" disabled={!loaded} data-testid="add-layer" onClick={add}>Add layer</button>
      </div>
    </div>
  );
}
