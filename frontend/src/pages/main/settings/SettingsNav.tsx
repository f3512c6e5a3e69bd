// The settings dialog's section list (left column) and its sections (right pane).
import { Cloud, Info, Keyboard, Lock, Zap, type LucideIcon } from 'lucide-react';
import { AboutSection } from './AboutSection';
import { InsertionSection } from './InsertionSection';
import { ShortcutsSection } from './ShortcutsSection';
import { SyncSection } from './SyncSection';
import { VaultSection } from './VaultSection';

export type Section = 'insertion' | 'vault' | 'shortcuts' | 'sync' | 'about';

export const kSections: ReadonlyArray<{ id: Section; label: string; icon: LucideIcon }> = [
  { id: 'insertion', label: 'Insertion', icon: Keyboard },
  { id: 'vault', label: 'Vault', icon: Lock },
  { id: 'shortcuts', label: 'Shortcuts', icon: Zap },
  { id: 'sync', label: 'Sync', icon: Cloud },
  { id: 'about', label: 'About', icon: Info },
];

export function SectionList({ current, onSelect }: { current: Section; onSelect: (s: Section) => void }) {
  return (
    <nav className="section-list" aria-label="Settings sections">
      <h2>Settings</h2>
      {kSections.map((s) => (
        <button
          key={s.id}
          type="button"
          className={current === s.id ? 'active' : ''}
          aria-current={current === s.id ? 'page' : undefined}
          data-testid={`section-${s.id}-button`}
          onClick={() => onSelect(s.id)}
        >
          <s.icon size={16} aria-hidden="true" /> {s.label}
        </button>
      ))}
    </nav>
  );
}

export function SectionView({ section }: { section: Section }) {
  switch (section) {
    case 'insertion':
      return <InsertionSection />;
    case 'vault':
      return <VaultSection />;
    case 'shortcuts':
      return <ShortcutsSection />;
    case 'sync':
      return <SyncSection />;
    case 'about':
      return <AboutSection />;
  }
}
