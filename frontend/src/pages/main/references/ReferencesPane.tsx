// The references view's right pane: the selected paper, or, with none
// selected, the hint with the library's two settings: the citation style
// and the media folder.
import { settingsStore } from '../settingsStore';
import { useStore } from '../store';
import { kReferencesHint } from '../navigation';
import { MediaStoragePanel } from './MediaStoragePanel';
import { ReferenceDetail } from './ReferenceDetail';
import { citationStyleOf, kCitationStyles, type CitationStyle } from './referencesLogic';
import { referencesStore, setCitationStyle } from './referencesStore';
import './references.css';

function CitationStyleSelector() {
  const { settings } = useStore(settingsStore);
  const style = citationStyleOf(settings.referencesCitationStyle);
  return (
    <section className="refs-card" aria-labelledby="style-title">
      <h3 id="style-title">Citation style</h3>
      <label className="field">
        <span>/refl citation style</span>
        <select data-testid="citation-style" value={style} onChange={(e) => void setCitationStyle(e.target.value as CitationStyle)}>
          {kCitationStyles.map((s) => (
            <option key={s.style} value={s.style}>
              {s.label}
            </option>
          ))}
        </select>
      </label>
      <p className="muted small">Used for “Copy citation” and for library references inserted into notes.</p>
    </section>
  );
}

export function ReferencesPane() {
  const { papers, searchResults, selectedId } = useStore(referencesStore);
  const paper = selectedId ? (papers.find((p) => p.id === selectedId) ?? searchResults?.find((h) => h.paper.id === selectedId)?.paper ?? null) : null;
  if (paper) return <ReferenceDetail paper={paper} />;
  return (
    <div className="refs-home" data-testid="references-home">
      <p className="refs-hint" data-testid="right-hint">
        {kReferencesHint}
      </p>
      <CitationStyleSelector />
      <MediaStoragePanel />
    </div>
  );
}
