// The features view: the catalog in the left column and the selected
// feature's page in the right pane.
import { useEffect, useMemo, useState } from 'react';
import { invoke } from '../../../shared/bridge';
import { useSettings } from '../settings/controls';
import { updateSettings } from '../settingsStore';
import { Store, useStore } from '../store';
import { difficultyBadge, headerSwitchWrite, groupByCategory, kFeatures, speedBadge, statusOf, visibleFeatures, type Feature } from './catalog';
import { Illustration } from './Illustration';
import { SettingsSlot } from './pageTable';
import './features.css';

interface ViewState {
  search: string;
  collapsed: string[];
  selected: string | null;
}

export const featuresViewStore = new Store<ViewState>({ search: '', collapsed: [], selected: null });

// Entering the view again starts with nothing selected.
export function enterFeaturesView(): void {
  featuresViewStore.set({ ...featuresViewStore.get(), selected: null });
}

// The build variant, asked once; until it answers (or when it fails) the
// variant is unknown and treated as the full build.
let variantAsked: Promise<string> | null = null;
function buildVariant(): Promise<string> {
  variantAsked ??= invoke<string>('get_build_variant').then(
    (v) => (typeof v === 'string' ? v : ''),
    (e) => {
      console.error('get_build_variant failed:', String(e));
      return '';
    },
  );
  return variantAsked;
}

function Badges({ feature }: { feature: Feature }) {
  const speed = speedBadge(feature.speedImpact);
  const diff = difficultyBadge(feature.difficulty);
  return (
    <>
      {speed && <span className="badge speed" title="Speed gain">{speed}</span>}
      {diff && <span className={`badge difficulty ${feature.difficulty}`} title="Difficulty">{diff}</span>}
    </>
  );
}

export function FeatureList() {
  const state = useStore(featuresViewStore);
  const { settings } = useSettings();
  const [variant, setVariant] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    void buildVariant().then((v) => live && setVariant(v));
    return () => {
      live = false;
    };
  }, []);
  const groups = useMemo(() => groupByCategory(visibleFeatures(kFeatures, variant ?? '', state.search)), [variant, state.search]);
  const set = (patch: Partial<ViewState>) => featuresViewStore.set({ ...featuresViewStore.get(), ...patch });
  return (
    <div className="feature-list" data-testid="feature-list">
      <input type="search" className="feature-search" placeholder="Search features..." aria-label="Search features" value={state.search}
        data-testid="feature-search" onChange={(e) => set({ search: e.target.value })} />
      {groups.length === 0 && <p className="empty-state" data-testid="no-features">No feature matches “{state.search}”.</p>}
      {groups.map(({ category, features }) => {
        const collapsed = state.collapsed.includes(category.id);
        return (
          <section key={category.id} className={`feature-category cat-${category.color}`} data-testid={`category-${category.id}`}>
            <button type="button" className="category-head" aria-expanded={!collapsed} data-testid={`category-head-${category.id}`}
              onClick={() => set({ collapsed: collapsed ? state.collapsed.filter((c) => c !== category.id) : [...state.collapsed, category.id] })}>
              <span className="chevron">{collapsed ? '▸' : '▾'}</span>
              <span className="category-icon">{category.icon}</span>
              <span className="category-label">{category.label}</span>
              <span className="category-count" data-testid="category-count">{features.length}</span>
            </button>
            {!collapsed && (
              <>
                <p className="category-blurb">{category.blurb}</p>
                {features.map((f) => {
                  const status = statusOf(f, settings);
                  return (
                    <button key={f.id} type="button" className={`feature-entry ${state.selected === f.id ? 'active' : ''}`} data-testid={`feature-${f.id}`}
                      aria-current={state.selected === f.id ? 'true' : undefined} onClick={() => set({ selected: f.id })}>
                      <span className="feature-icon">{f.icon}</span>
                      <span className="feature-text">
                        <span className="feature-name">
                          {f.name}
                          {status && <span className={`status-dot ${status}`} data-testid="status-dot" title={status === 'on' ? 'On' : 'Off'} />}
                          <Badges feature={f} />
                        </span>
                        <span className="feature-short">{f.shortDescription}</span>
                      </span>
                    </button>
                  );
                })}
              </>
            )}
          </section>
        );
      })}
    </div>
  );
}

// Features whose running state is not read back from the settings: the
// header switch also tells the back end at once.
export const kSwitchFollowUps: Record<string, (on: boolean) => void> = {
  modifier_overlay: (enabled) => {
    invoke('set_modifier_overlay_enabled', { enabled }).catch((e) => console.error('set_modifier_overlay_enabled failed:', String(e)));
  },
};

async function headerSwitchFlip(feature: Feature, settings: Readonly<Record<string, unknown>>, wasOn: boolean): Promise<void> {
  if (!(await updateSettings(headerSwitchWrite(feature, settings)))) return;
  kSwitchFollowUps[feature.id]?.(!wasOn);
}

export function FeaturePage({ feature }: { feature: Feature }) {
  const { settings, loaded } = useSettings();
  const on = feature.enabledKey ? settings[feature.enabledKey] === true : false;
  return (
    <article className={`feature-page cat-${feature.color}`} data-testid={`feature-page-${feature.id}`}>
      <header className="feature-header">
        <span className="feature-big-icon">{feature.icon}</span>
        <div className="feature-title">
          <h2>{feature.name}</h2>
          <div className="feature-badges"><Badges feature={feature} /></div>
        </div>
        {feature.enabledKey && (
          <button type="button" role="switch" aria-checked={on} aria-label={`${feature.name} on or off`} className={`switch big ${on ? 'on' : ''}`}
            disabled={!loaded} data-testid="feature-switch" onClick={() => void headerSwitchFlip(feature, settings, on)}>
            <span className="knob" />
          </button>
        )}
      </header>
      <p className="feature-long">{feature.longDescription}</p>
      <section className="panel">
        <h3>How it works</h3>
        <Illustration feature={feature} />
      </section>
      <section className="panel" data-testid="feature-settings">
        <h3>Settings</h3>
        <SettingsSlot name={feature.settingsComponent} />
      </section>
    </article>
  );
}

export function FeaturesPane({ hint }: { hint: string }) {
  const { selected } = useStore(featuresViewStore);
  const feature = kFeatures.find((f) => f.id === selected);
  if (!feature) {
    return (
      <div className="right-hint" data-testid="right-hint">
        <p>{hint}</p>
      </div>
    );
  }
  return <FeaturePage key={feature.id} feature={feature} />;
}
