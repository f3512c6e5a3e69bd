// A record's tags as chips, each with its remove button, and the input that
// adds one: Enter adds what is typed, Tab takes the suggested tag, and where
// `commaAdds` a typed comma adds what comes before it. The typed text stays
// with the editor (it counts towards unsaved changes and is saved with them).
import { X } from 'lucide-react';

type Props = {
  tags: string[];
  setTags: (tags: string[]) => void;
  input: string;
  setInput: (text: string) => void;
  suggestion: string | null;
  name: string;
  testId?: string;
  commaAdds?: boolean;
};

export function TagChips({ tags, setTags, input, setInput, suggestion, name, testId, commaAdds = false }: Props) {
  const add = (raw: string) => {
    const t = commaAdds ? raw.trim().replace(/,+$/, '').trim() : raw.trim();
    if (t !== '' && !tags.includes(t)) setTags([...tags, t]);
    setInput('');
  };
  return (
    <div className="chips" data-testid={testId}>
      {tags.map((t) => (
        <span key={t} className="chip">
          {t}
          <button type="button" className="icon" aria-label={`Remove tag ${t}`} onClick={() => setTags(tags.filter((x) => x !== t))}>
            <X size={12} />
          </button>
        </span>
      ))}
      <input
        name={name}
        placeholder={suggestion ? `Tab: ${suggestion}` : 'Add a tag'}
        aria-label="Add a tag"
        value={input}
        onChange={(e) => (commaAdds && e.target.value.endsWith(',') ? add(e.target.value) : setInput(e.target.value))}
        onKeyDown={(e) => {
          if (e.key === 'Tab' && suggestion) {
            e.preventDefault();
            add(suggestion);
          } else if (e.key === 'Enter') {
            e.preventDefault();
            add(input);
          }
        }}
      />
    </div>
  );
}
