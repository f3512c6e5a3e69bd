// The right side of the notes view: one or two panes of note tabs. A tab
// dragged to the other side opens in a split pane; the divider between two
// panes keeps their ratio within 0.15..0.85.
import { X } from 'lucide-react';
import { useRef, useState } from 'react';
import { settingsStore } from '../settingsStore';
import { useStore } from '../store';
import { NoteEditor } from './NoteEditor';
import type { NotePane } from './notesLogic';
import { closeTab, moveTabToSplit, notesStore, selectTab, setActivePane, setPaneRatio } from './notesStore';

function Pane({ pane, dragging, onDrag }: { pane: NotePane; dragging: { pane: string; note: string } | null; onDrag: (d: { pane: string; note: string } | null) => void }) {
  const s = useStore(notesStore);
  const note = s.notes.find((n) => n.id === pane.selectedNoteId);
  const fallback = useStore(settingsStore).settings.notesViewMode === 'preview' ? 'preview' : 'edit';
  const mode = pane.viewMode ?? fallback;
  const canDropHere = dragging !== null && dragging.pane !== pane.id;
  return (
    <section
      className={`note-pane${s.activePaneId === pane.id ? ' active' : ''}`}
      data-testid={pane.id}
      onMouseDown={() => setActivePane(pane.id)}
      onDragOver={(e) => { if (canDropHere) e.preventDefault(); }}
      onDrop={(e) => {
        e.preventDefault();
        if (dragging && canDropHere) moveTabToSplit(dragging.pane as 'pane-1' | 'pane-2', dragging.note);
        onDrag(null);
      }}
    >
      <div className="note-tabs" role="tablist">
        {pane.openNoteIds.map((id) => {
          const n = s.notes.find((x) => x.id === id);
          return (
            <div
              key={id}
              role="tab"
              aria-selected={id === pane.selectedNoteId}
              className={`note-tab${id === pane.selectedNoteId ? ' active' : ''}`}
              data-testid="note-tab"
              draggable
              onDragStart={(e) => { e.dataTransfer.setData('text/x-note-tab', id); onDrag({ pane: pane.id, note: id }); }}
              onDragEnd={() => onDrag(null)}
              onClick={() => selectTab(pane.id, id)}
            >
              <span className="tab-title">{n?.title ?? 'Note'}</span>
              <button type="button" className="icon" title="Close" aria-label="Close tab" onClick={(e) => { e.stopPropagation(); void closeTab(pane.id, id); }}>
                <X size={13} />
              </button>
            </div>
          );
        })}
      </div>
      {note ? (
        <NoteEditor key={note.id} note={note} paneId={pane.id} viewMode={mode} />
      ) : (
        <div className="right-hint" data-testid="right-hint"><p>Select a note or create a new one</p></div>
      )}
      {canDropHere && <div className="split-drop">Drop to open in a split pane</div>}
    </section>
  );
}

export function NotesPanes() {
  const s = useStore(notesStore);
  const [dragging, setDragging] = useState<{ pane: string; note: string } | null>(null);
  const box = useRef<HTMLDivElement>(null);
  const two = s.panes.length === 2;
  const startResize = (e: React.MouseEvent) => {
    e.preventDefault();
    const rect = box.current?.getBoundingClientRect();
    if (!rect) return;
    const move = (ev: MouseEvent) => setPaneRatio((ev.clientX - rect.left) / rect.width);
    const up = () => {
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', up);
    };
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', up);
  };
  return (
    <div className="note-panes" ref={box} data-testid="note-panes">
      <div className="pane-slot" style={{ flexBasis: two ? `${s.paneRatio * 100}%` : '100%' }}>
        <Pane pane={s.panes[0]} dragging={dragging} onDrag={setDragging} />
      </div>
      {two && (
        <>
          <div className="pane-divider" title="Drag to resize" role="separator" aria-orientation="vertical" data-testid="pane-divider" onMouseDown={startResize} />
          <div className="pane-slot" style={{ flexBasis: `${(1 - s.paneRatio) * 100}%` }}>
            <Pane pane={s.panes[1]} dragging={dragging} onDrag={setDragging} />
          </div>
        </>
      )}
      {!two && dragging && (
        <div
          className="split-target"
          data-testid="split-target"
          onDragOver={(e) => e.preventDefault()}
          onDrop={(e) => {
            e.preventDefault();
            moveTabToSplit(dragging.pane as 'pane-1' | 'pane-2', dragging.note);
            setDragging(null);
          }}
        >
          Drop to open in a split pane
        </div>
      )}
    </div>
  );
}
